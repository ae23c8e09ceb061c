// Anchor of the fw_res_config library: the definition sets themselves are
// registered by the resource object Qt attaches to this target.
namespace fw_res_config {
int anchor = 0;
}
