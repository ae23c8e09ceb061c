/*
 * Polls the decoded PPM, ADC and nunchuk inputs and provides the translated texts about CPPM
 * support. Each poll has a guard of its own, which armGuard() checks before sending and which is
 * also registered with the matching decoder, so the three are gated separately. The PPM and ADC
 * replies may carry optional tails; the decoders report a missing tail through a false first
 * argument instead of staying silent.
 */
#include "commands.h"

#include <QtCore/QStringList>

namespace {

// Bit 0 of each half of the PPM feature word: CPPM decoding, which the
// cppm_input package provides.
constexpr uint PpmFeatureCppm = 0x0001;

}

void Commands::getDecodedPpm()
{
    if (!armGuard(mTimeoutDecPpm)) {
        return;
    }

    KByteArray vb;
    vb.appendUint8(COMM_GET_DECODED_PPM);
    emitData(vb, canTarget());
}

void Commands::getDecodedAdc()
{
    if (!armGuard(mTimeoutDecAdc)) {
        return;
    }

    KByteArray vb;
    vb.appendUint8(COMM_GET_DECODED_ADC);
    emitData(vb, canTarget());
}

void Commands::getDecodedChuk()
{
    if (!armGuard(mTimeoutDecChuk)) {
        return;
    }

    KByteArray vb;
    vb.appendUint8(COMM_GET_DECODED_CHUK);
    emitData(vb, canTarget());
}

QString Commands::ppmFeaturesWarning(uint missing) const
{
    QStringList lines;
    // Unknown bits are ignored, so 0 or 0x0002 gives an empty string and there is nothing to show.
    // A further feature needs its own test and line.
    if (missing & PpmFeatureCppm) {
        lines.append(tr("CPPM is configured but the cppm_input package is not running: the PPM "
                        "app brakes. Install the CPPM Input package from the package store, or "
                        "set Input Mode back to Single Pulse."));
    }
    return lines.join(QStringLiteral("\n"));
}

QString Commands::ppmFeaturesRunningText(uint running) const
{
    QStringList names;
    if (running & PpmFeatureCppm) {
        names.append(tr("CPPM (cppm_input)"));
    }
    // Returning early avoids a "Provided by packages:" label with no name behind it.
    if (names.isEmpty()) {
        return QString();
    }
    return tr("Provided by packages: %1").arg(names.join(QStringLiteral(", ")));
}

QString Commands::cppmMovedNote() const
{
    return tr("The firmware no longer decodes CPPM itself. The CPPM channels, steering mixing, "
              "brake and aux switch settings are on the CPPM Input package's page: install "
              "cppm_input from the package store. Input Mode here selects CPPM for the PPM app.");
}

void Commands::registerInputDecoders(DecoderTable &t)
{
    addDecoder(
        t, {COMM_GET_DECODED_PPM},
        [](Commands &c, int, KByteArray &vb) {
            const double value = vb.popFrontScaled32(1000000.0);
            const double lastLen = vb.popFrontScaled32(1000000.0);
            emit c.decodedPpmReceived(value, lastLen);

            if (vb.size() >= 4) {
                const quint32 features = vb.popFrontUint32();
                // The word holds two 16-bit masks: 0x00010000 gives 0 for the low half and 1 for
                // the high half. Each half numbers its bits from 0, so PpmFeatureCppm fits both
                // after this split.
                emit c.decodedPpmFeaturesReceived(true, features & 0xFFFF, features >> 16);
            } else {
                emit c.decodedPpmFeaturesReceived(false, 0, 0);
            }
        },
        &Commands::mTimeoutDecPpm);
    addDecoder(
        t, {COMM_GET_DECODED_ADC},
        [](Commands &c, int, KByteArray &vb) {
            // The values come in pairs, a decoded value and then its voltage, and take 16 bytes in
            // total.
            const double value = vb.popFrontScaled32(1000000.0);
            const double voltage = vb.popFrontScaled32(1000000.0);
            const double value2 = vb.popFrontScaled32(1000000.0);
            const double voltage2 = vb.popFrontScaled32(1000000.0);
            emit c.decodedAdcReceived(value, voltage, value2, voltage2);

            // The cruise block is 1 + 4 + 1 = 6 bytes and is read whole or skipped.
            if (vb.size() >= 6) {
                const int flags = vb.popFrontUint8();
                const double setSpeed = vb.popFrontScaled32(1000.0);
                const int lastExit = vb.popFrontUint8();
                emit c.adcCruiseReceived(true, flags, setSpeed, lastExit);
            } else {
                emit c.adcCruiseReceived(false, 0, 0.0, 0);
            }

            // The feature byte comes after the cruise block. A 23-byte payload fills both, since
            // 16 + 6 + 1 = 23; with 17 bytes cruise is reported absent and the last byte is read
            // as the features.
            if (vb.size() >= 1) {
                emit c.adcFeaturesReceived(true, vb.popFrontUint8());
            } else {
                emit c.adcFeaturesReceived(false, 0);
            }
        },
        &Commands::mTimeoutDecAdc);
    addDecoder(
        t, {COMM_GET_DECODED_CHUK},
        [](Commands &c, int, KByteArray &vb) { emit c.decodedChukReceived(vb.popFrontScaled32(1000000.0)); },
        &Commands::mTimeoutDecChuk);
}
