// Anchor of the fw_res_icons library: the light and dark icon sets are
// registered by the resource objects Qt attaches to this target.
namespace fw_res_icons {
int anchor = 0;
}
