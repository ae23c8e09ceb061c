/*
 * Keeps one process-wide link maker in a function-local static, constructed empty on first use.
 */
#include "cameralinkfactory.h"

namespace {

CameraLinkFactory::Maker &installedMaker()
{
    static CameraLinkFactory::Maker maker;
    return maker;
}

} // namespace

void CameraLinkFactory::set(Maker maker)
{
    installedMaker() = std::move(maker);
}

const CameraLinkFactory::Maker &CameraLinkFactory::get()
{
    return installedMaker();
}
