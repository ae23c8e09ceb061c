/*
 * Implements the command-line tools that turn one kind of file into another: parameter XML into C
 * sources, a firmware binary into a packed image, and a LispBM script into a framed package. Each
 * checks its input first, does the conversion in memory or through a generator, and writes its
 * output last. Zero means success; the other codes tell the stages of failure apart. The packing
 * tools put their output in place only once it is complete, so a refused input leaves an earlier
 * output as it was.
 */
#include "filetools.h"

#include "atomicfile.h"
#include "codeloader.h"
#include "compressedconfigexport.h"
#include "configparams.h"
#include "fileutil.h"
#include "firmwareimage.h"
#include "hexfile.h"
#include "kelbinterface.h"
#include "parsercodegen.h"
#include "regularfile.h"
#include "storedimage.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDebug>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>

#include <memory>

namespace {

// The packing header in front of a packed image.
constexpr int kHeaderSize = 6;

}

// Returns 1 when the XML cannot be parsed and 2 when a writer fails. The outputs go beside the
// input, under fixed names.
int runXmlConfToCodeTool(const QString &path)
{
    ConfigParams params;
    if (!params.loadParamsXml(path)) {
        qCritical().noquote() << "Could not parse XML-file" << path;
        return 1;
    }

    QString name = QStringLiteral("device_config");
    const QString nameParam = QStringLiteral("config_name");
    // The type is tested as well as the presence, so a config_name that is not a string leaves the
    // default name in use.
    if (params.hasParam(nameParam) && params.isParamQString(nameParam)) {
        name = params.getParamQString(nameParam);
    }

    // Keeps the trailing slash: "a/b.xml" gives "a/". Without a slash lastIndexOf gives -1, the
    // folder is empty and the files land in the working directory.
    const QString folder = path.left(path.lastIndexOf(QLatin1Char('/')) + 1);

    // Every writer runs, so that one failure does not hide another.
    bool ok = CompressedConfigExport::createCompressedConfigC(&params, name, folder + QStringLiteral("confxml.c"));
    // The call stands to the left of ok because && stops at the first false: with ok in front, a
    // failed writer would keep the later ones from running.
    ok = ParserCodeGen::createParamParserC(&params, name, folder + QStringLiteral("confparser.c")) && ok;
    ok = params.saveCDefines(folder + QStringLiteral("conf_default.h"), true) && ok;

    if (!ok) {
        qCritical().noquote() << "Errors while generating files.";
        return 2;
    }
    qDebug().noquote() << "Done!";
    return 0;
}

// Both parameter files are looked for before the application and the interface are built, so a
// wrong folder ends the run early. The generated pair goes to the working directory, not to the
// given folder.
int runGenFwConfTool(int &argc, char **argv, const QString &folder)
{
    const QDir dir(folder);
    const QString mcPath = dir.filePath(QStringLiteral("parameters_mcconf.xml"));
    const QString appPath = dir.filePath(QStringLiteral("parameters_appconf.xml"));
    for (const QString &file : {mcPath, appPath}) {
        if (!QFileInfo::exists(file)) {
            qCritical().noquote() << "No" << file
                                  << "-- --genFwConf takes a config directory, such as res/config/fernwick";
            return 1;
        }
    }

    // Declared before the interface, so it exists while the interface is made and is destroyed
    // after it.
    QCoreApplication app(argc, argv);
    auto kelb = std::make_unique<KelbInterface>();
    kelb->setBlockFwSwap(true);
    kelb->setSkipCustomConfigs(true);
    kelb->setShowFwUpdateAvailable(false);
    kelb->setSkipTestNotice(true);

    // The second file is not loaded when the first fails, and the message names the folder for
    // either.
    if (!kelb->mcConfig()->loadParamsXml(mcPath) || !kelb->appConfig()->loadParamsXml(appPath)) {
        qCritical().noquote() << "Could not parse the parameter XML in" << folder;
        return 1;
    }

    const QString base = QStringLiteral("./confgenerator");
    if (!ParserCodeGen::createParamParserC(kelb->mcConfig(), kelb->appConfig(), base)) {
        qCritical().noquote() << "Could not write" << base + QStringLiteral(".c/.h");
        return 2;
    }
    qDebug().noquote() << "MCCONF_SIGNATURE" << kelb->mcConfig()->getSignature();
    qDebug().noquote() << "APPCONF_SIGNATURE" << kelb->appConfig()->getSignature();
    qDebug().noquote() << "Wrote" << base + QStringLiteral(".c") << "and" << base + QStringLiteral(".h");
    return 0;
}

// Accepts a raw image or one that is already packed, whose header is taken off before packing
// anew. Returns 1 for a file or content problem, -1 when the image is too large even after
// compression and -2 when it is too large to try.
int runPackFirmwareTool(const QString &in, const QString &out)
{
    if (!in.endsWith(QStringLiteral(".bin"), Qt::CaseInsensitive)) {
        qWarning().noquote() << "Warning: Unexpected file extension for a firmware-file.";
    }

    // A FIFO would hold the open, a device would never end.
    QFile inFile(in);
    if (!RegularFile::refusal(in).isEmpty() || !inFile.open(QIODevice::ReadOnly)) {
        qWarning().noquote() << QStringLiteral("Could not open %1 for reading.").arg(in);
        return 1;
    }
    // Whatever a file beyond the largest packed image holds, it is refused
    // for its size; it is not read into memory for that.
    const bool oversized = inFile.size() > FirmwareImage::kFwMaxImageSize + kHeaderSize;
    // An oversized file leaves image empty and unpacked true, so it passes the checks below and
    // gets its verdict where the pack result is chosen.
    QByteArray image;
    bool unpacked = true;
    if (!oversized) {
        const QByteArray bytes = inFile.readAll();
        // Each of these would be packed into a file that the bootloader
        // takes for firmware.
        QString refusal;
        // The tests run in order and the first that matches gives the message. Nothing has been
        // done to the output yet at this point.
        if (bytes.isEmpty()) {
            refusal = QStringLiteral("%1 is empty: there is no firmware image to pack.").arg(in);
        } else if (HexFile::looksLikeHexText(bytes)) {
            refusal = QStringLiteral("%1 holds Intel HEX text, not a raw firmware image: convert it to a binary "
                                     "image first.")
                          .arg(in);
        } else if (FirmwareImage::headerContradictsData(bytes)) {
            refusal = QStringLiteral("%1 is a packed image whose header gives another length than the data that "
                                     "follows it: the file is cut or damaged.")
                          .arg(in);
        }
        if (!refusal.isEmpty()) {
            qWarning().noquote() << refusal;
            return 1;
        }
        // Clears unpacked when the header cannot be removed; that is acted on after the output has
        // been opened.
        image = FirmwareImage::removeFirmwareHeader(bytes, &unpacked);
    }
    // Closed before the output is opened, as both may name the same file.
    inFile.close();

    // The old output, which may be the input itself, stays until the new
    // one is complete.
    AtomicFile outFile(out);
    if (!outFile.open()) {
        qWarning().noquote() << QStringLiteral("Could not open %1 for writing.").arg(out);
        return 1;
    }
    if (!unpacked) {
        // removeFirmwareHeader has said why; packing half an image would
        // hand the bootloader garbage.
        return 1;
    }

    QByteArray packed;
    // The size verdict stands in for the packer's own, so an oversized file is never handed to the
    // packer as the empty image.
    const FirmwareImage::FwPackResult res
        = oversized ? FirmwareImage::FwPackResult::TooLarge : FirmwareImage::packFirmwareImage(image, packed);
    if (res == FirmwareImage::FwPackResult::TooLargeAfterCompression) {
        qWarning().noquote()
            << "Firmware too big: the firmware you are trying to upload is too large for the bootloader even after "
               "compression.";
        return -1;
    }
    if (res == FirmwareImage::FwPackResult::TooLarge) {
        qWarning().noquote()
            << "Firmware too big: the firmware you are trying to upload is unreasonably large, most likely it is an "
               "invalid file.";
        return -2;
    }

    outFile.write(packed);
    if (!outFile.commit()) {
        qWarning().noquote() << QStringLiteral("%1: %2").arg(outFile.errorString(), outFile.reason());
        return 1;
    }
    qDebug().noquote() << "Done!";
    return 0;
}

// A strange extension only warns; the script is packed all the same.
int runPackLispTool(const QString &in, const QString &out, bool reduce)
{
    if (!in.endsWith(QStringLiteral(".lbm"), Qt::CaseInsensitive)
        && !in.endsWith(QStringLiteral(".lisp"), Qt::CaseInsensitive)) {
        qWarning().noquote() << "Warning: Unexpected file extension for a LispBM file.";
    }

    // A script larger than any code area, or a device or FIFO, is not read.
    QByteArray bytes;
    // No reason is asked for, so a missing file, a refused kind of file and one over the limit all
    // end in the same message.
    if (!RegularFile::read(in, CodeLoader::kOtherCodeLimit, &bytes, nullptr)) {
        qWarning().noquote() << QStringLiteral("Could not open %1 for reading.").arg(in);
        return 1;
    }
    const QString text = QString::fromUtf8(bytes);

    CodeLoader loader;
    // The packer gets the script's real directory, with symbolic links resolved, so the result
    // does not depend on the working directory.
    const QByteArray packed = loader.lispPackImports(text, QFileInfo(in).canonicalPath(), reduce);
    // Empty stands for failure here, and the run ends before the output is touched.
    if (packed.isEmpty()) {
        qWarning().noquote() << "Errors when processing LispBM imports.";
        return 1;
    }

    // The frame is added around the finished package, in the last step before the file is written.
    if (!FileUtil::writeFileAtomic(out, StoredImage::frame(packed))) {
        qWarning().noquote() << QStringLiteral("Could not open %1 for writing.").arg(out);
        return 1;
    }
    qDebug().noquote() << "Done!";
    return 0;
}
