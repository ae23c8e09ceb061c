.pragma library

// The install dialog's rules on a plan from the code loader and the state of
// its take-over box.
function takeOverOffered(plan) {
    return plan.supported === true && plan.legacy === true && (plan.ok === true || plan.takeLegacyOk === true)
}

// Taking the old script's place: the box is shown, ticked and allowed.
function takingOldPlace(plan, boxTicked) {
    return takeOverOffered(plan) && boxTicked === true && plan.takeLegacyOk === true
}

function replacesAll(plan) {
    return plan.supported === true && plan.fits !== true && (!plan.clashes || plan.clashes.length === 0)
}

function installEnabled(plan, boxTicked) {
    return plan.ok === true || takingOldPlace(plan, boxTicked) || replacesAll(plan)
}

function replaceEverything(plan, boxTicked) {
    return plan.supported === true && plan.fits !== true && !takingOldPlace(plan, boxTicked)
}

// 0 beside the others, 1 replace everything, 2 in the old script's place.
function installMode(plan, boxTicked) {
    if (takingOldPlace(plan, boxTicked))
        return 2
    return plan.supported === true && plan.fits !== true ? 1 : 0
}
