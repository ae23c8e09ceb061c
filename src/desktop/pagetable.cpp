/*
 * Builds the desktop's page list as data, each row pairing its texts and flags with closures that
 * create the page and act on it later. The helper templates stack: a basic row gets a factory, and
 * further helpers add hooks or wrap the factory. PageTable::rows strings the results together in
 * display order and finishes with a pass that marks the configuration pages for late building. No
 * page is created here; that happens when a row's create is called. The hooks cast the widget back
 * to the row's page class without a check, so a hook must only be given a page made by the same
 * row.
 */
#include "pagetable.h"

#include "configparams.h"
#include "experimentplot.h"
#include "kelbinterface.h"
#include "ktextbrowser.h"
#include "pageappadc.h"
#include "pageappgeneral.h"
#include "pageappimu.h"
#include "pageappnrf.h"
#include "pageappnunchuk.h"
#include "pageapppas.h"
#include "pageappppm.h"
#include "pageappsettings.h"
#include "pageappuart.h"
#include "pagebldc.h"
#include "pagebms.h"
#include "pagecananalyzer.h"
#include "pageconnection.h"
#include "pagecontrollers.h"
#include "pagecustomconfig.h"
#include "pagedataanalysis.h"
#include "pagedc.h"
#include "pagedebugprint.h"
#include "pagedisplaytool.h"
#include "pageespprog.h"
#include "pageexperiments.h"
#include "pagefirmware.h"
#include "pagefoc.h"
#include "pagegpd.h"
#include "pagehwinputs.h"
#include "pageimu.h"
#include "pagekelbpackage.h"
#include "pagelisp.h"
#include "pageloganalysis.h"
#include "pagemotor.h"
#include "pagemotorcomparison.h"
#include "pagemotorinfo.h"
#include "pagemotorsettings.h"
#include "pagertdata.h"
#include "pagesampleddata.h"
#include "pagescripting.h"
#include "pagesounds.h"
#include "pageswdprog.h"
#include "pageterminal.h"
#include "pagetuninginsights.h"
#include "pagewelcome.h"

#include <QtCore/QCoreApplication>

namespace {

// Group pictures for the rows under Motor Settings and App Settings; rows outside those two groups
// pass an empty string.
const QString kMc = QStringLiteral("icons/mcconf.png");
const QString kApp = QStringLiteral("icons/appconf.png");

// The fields every row has.
PageRow baseRow(const char *name, const char *icon, const QString &group, const char *key, int flags)
{
    // The texts are copied into QStrings, so the pointers need to live only for this call. The
    // create function is still empty here, and a caller must set it before the row can be used.
    PageRow row;
    row.name = QString::fromUtf8(name);
    row.icon = QString::fromUtf8(icon);
    row.groupIcon = group;
    row.key = QString::fromUtf8(key);
    row.flags = flags;
    return row;
}

// A row whose page is handed the interface by setUp: the board session and
// whatever else the page needs of the connection object.
template <typename Page, typename SetUp>
PageRow handed(const char *name, const char *icon, const QString &group, const char *key, int flags, SetUp setUp)
{
    PageRow row = baseRow(name, icon, group, key, flags);
    // setUp is captured by copy, because the factory runs long after this helper has returned. The
    // page is constructed with its parent first and only then given the connection, so setUp works
    // on a complete object.
    row.create = [setUp](QWidget *parent, KelbInterface *kelb) -> QWidget * {
        auto *page = new Page(parent);
        setUp(page, kelb);
        return page;
    };
    return row;
}

// A row for a page that only takes the interface.
template <typename Page>
PageRow plain(const char *name, const char *icon, const QString &group, const char *key, int flags)
{
    // Passes the pointer on even when it is null, so setKelb of each page used here has to cope
    // with what the window hands over.
    return handed<Page>(name, icon, group, key, flags, [](Page *page, KelbInterface *kelb) { page->setKelb(kelb); });
}

// A row for a page of its own class with setKelb and reloadParams.
template <typename Page>
PageRow built(const char *name, const char *icon, const QString &group, const char *key, int flags)
{
    PageRow row = plain<Page>(name, icon, group, key, flags);
    // The cast is unchecked: it holds because create of this row makes a Page. Replacing the
    // factory with one for another class means replacing this hook too.
    row.reloadParams = [](QWidget *page) { static_cast<Page *>(page)->reloadParams(); };
    return row;
}

// A row for the one page that also listens for tools announced nearby.
template <typename Page>
PageRow detecting(const char *name, const char *icon, const QString &group, const char *key, int flags)
{
    PageRow row = plain<Page>(name, icon, group, key, flags);
    // The earlier factory is copied into the capture before the assignment replaces it. Calling
    // row.create from inside the lambda instead would refer to a local that is gone by then.
    // Detection starts last, when the page already has its connection.
    row.create = [make = row.create](QWidget *parent, KelbInterface *kelb) -> QWidget * {
        auto *page = static_cast<Page *>(make(parent, kelb));
        page->startDetection();
        return page;
    };
    return row;
}

// A row for a page that needs no board.
template <typename Page>
PageRow standalone(const char *name, const char *icon, const QString &group, const char *key, int flags)
{
    PageRow row = baseRow(name, icon, group, key, flags);
    // The connection is part of the common signature and is ignored here, so this page can be
    // created with a null one.
    row.create = [](QWidget *parent, KelbInterface *) -> QWidget * { return new Page(parent); };
    return row;
}

// A row for a page that keeps its files and paths in the settings.
template <typename Page>
PageRow saving(const char *name, const char *icon, const QString &group, const char *key, int flags)
{
    PageRow row = plain<Page>(name, icon, group, key, flags);
    // Same rule as for reloadParams: the widget must come from this row's own factory. A row built
    // on top of this one, such as the packages row, may wrap the factory as long as the page class
    // stays the same.
    row.saveStateToSettings = [](QWidget *page) { static_cast<Page *>(page)->saveStateToSettings(); };
    return row;
}

// A row for a script page, which may also hold unsaved tabs.
template <typename Page>
PageRow scripted(const char *name, const char *icon, const QString &group, const char *key, int flags)
{
    PageRow row = saving<Page>(name, icon, group, key, flags);
    row.hasUnsavedTabs = [](QWidget *page) { return static_cast<Page *>(page)->hasUnsavedTabs(); };
    return row;
}

// Short names keep the table below readable. The values are single bits, so they combine with |: H
// | F | B is 0x01 + 0x08 + 0x40 = 0x49. A row with 0 is an indented, translated page without
// special building time.
constexpr int H = PageRow::Header;
constexpr int U = PageRow::Untranslated;
constexpr int F = PageRow::FriendLocked;
// Pages that only act on what the user does there, or show descriptions
// the program holds, and gather nothing from the board while hidden: built
// when first shown.
constexpr int L = PageRow::BuiltOnShow;
// Pages that gather what the board sends: nothing comes before a link opens,
// so they are built then (or when first shown), not with the window.
constexpr int B = PageRow::BuiltOnLink;
// Pages that listen from the start (tools announced nearby, the package
// store's downloads) but show nothing until opened: built once the window is
// up.
constexpr int A = PageRow::BuiltAfterShow;

}

// The order of the insertions is the order of the list, so a sub-page must stay behind the header
// row it belongs to. Each call builds a new list, and changing the returned rows does not affect a
// later call.
QList<PageRow> PageTable::rows()
{
    QList<PageRow> t;
    // Uses handed because this setKelb takes a second argument, the function that performs the
    // automatic connection. The lambda keeps the raw connection pointer, which must therefore stay
    // valid for as long as the page can call it.
    t << handed<PageWelcome>(
        "Welcome & Wizards", "icons/Home-96.png", {}, "", H,
        [](PageWelcome *page, KelbInterface *kelb) { page->setKelb(kelb, [kelb]() { return kelb->autoconnect(); }); });
    t << detecting<PageConnection>("Connection", "icons/Connected-96.png", {}, "", H | A);
    t << built<PageFirmware>("Firmware", "icons/Electronics-96.png", {}, "", H | F | B);
    {
        // Carries two building flags: the page may be built once the window is up or when a link
        // opens, whichever the window reaches first.
        PageRow packages = saving<PageKelbPackage>("KELB Packages", "icons/Package-96.png", {}, "", H | F | A | B);
        // Wraps the factory that saving made, so the page has its connection before the loader
        // gets its hook. The save hook of the row stays as it was, since only create is replaced.
        packages.create = [make = packages.create](QWidget *parent, KelbInterface *kelb) -> QWidget * {
            auto *page = static_cast<PageKelbPackage *>(make(parent, kelb));
            // Without a connection there is nothing to ask for a download address, so the loader
            // is left with the hooks it has.
            if (kelb) {
                // The archive comes from the connection's release server and channel.
                page->loader()->setHooks({[kelb](const QString &path) { return kelb->releaseDownloadUrl(path); }});
            }
            return page;
        };
        t << packages;
    }
    // The motor and app rows show no building flag here; the loop at the end adds it to those that
    // have a reload hook.
    t << built<PageMotorSettings>("Motor Settings", "icons/motor.png", {}, "motor", H);
    t << built<PageMotor>("General", "icons/Horizontal Settings Mixer-96.png", kMc, "motor_general", 0);
    t << built<PageBldc>("BLDC", "icons/bldc.png", kMc, "motor_bldc", 0);
    t << built<PageDc>("DC", "icons/Car Battery-96.png", kMc, "motor_dc", 0);
    t << built<PageFoc>("FOC", "icons/3ph_sine.png", kMc, "motor_foc", 0);
    t << built<PageGPD>("GPDrive", "icons/3ph_sine.png", kMc, "motor_gpdrive", 0);
    t << built<PageControllers>("PID Controllers", "icons/Speed-96.png", kMc, "motor_pid", 0);
    t << built<PageMotorInfo>("Additional Info", "icons/About-96.png", kMc, "motor_additional_info", 0);
    // Has no reload hook, so the closing loop passes it by although its key starts with motor.
    // That is why it names its building flag itself.
    t << plain<PageExperiments>("Experiments", "icons/Calculator-96.png", kMc, "motor_experiments", L);
    t << built<PageAppSettings>("App Settings", "icons/Outgoing Data-96.png", {}, "app", H);
    t << built<PageAppGeneral>("General", "icons/Horizontal Settings Mixer-96.png", kApp, "app_general", 0);
    t << built<PageAppPpm>("PPM", "icons/Controller-96.png", kApp, "app_ppm", 0);
    t << built<PageAppAdc>("ADC", "icons/Potentiometer-96.png", kApp, "app_adc", 0);
    t << built<PageAppUart>("UART", "icons/Rs 232 Male-96.png", kApp, "app_uart", 0);
    t << built<PageAppNunchuk>("KELB Remote", "icons/icons8-fantasy-96.png", kApp, "app_kelbremote", 0);
    t << built<PageAppNrf>("Nrf", "icons/Online-96.png", kApp, "app_nrf", 0);
    t << built<PageAppPas>("PAS", "icons/icons8-fantasy-96.png", kApp, "app_pas", 0);
    t << built<PageAppImu>("IMU", "icons/Gyroscope-96.png", kApp, "app_imu", 0);
    // Makes Config0 to Config2 with the keys app_custom_config_0 to app_custom_config_2. The rows
    // start hidden, and the names are marked untranslated because they are put together at run
    // time.
    for (int i = 0; i < 3; ++i) {
        // These arrays own the text behind constData, so they must be alive during the call below;
        // the row keeps its own copies afterwards.
        const QByteArray name = "Config" + QByteArray::number(i);
        const QByteArray key = "app_custom_config_" + QByteArray::number(i);
        PageRow row = plain<PageCustomConfig>(name.constData(), "icons/Electronics-96.png", {}, key.constData(),
                                              H | U | PageRow::HiddenAtStart | B);
        // Replaces the factory from plain because the page also needs its index. i is captured by
        // value: a reference would point to a loop variable that no longer exists when the page is
        // built.
        row.create = [i](QWidget *parent, KelbInterface *kelb) -> QWidget * {
            auto *page = new PageCustomConfig(parent);
            page->setKelb(kelb);
            page->setConfigIndex(i);
            return page;
        };
        t << row;
    }
    t << plain<PageDataAnalysis>("Data Analysis", "icons/Line Chart-96.png", {}, "", H | L);
    t << handed<PageRtData>(
        "Realtime Data", "icons/rt_off.png", {}, "data_rt", B, [](PageRtData *page, KelbInterface *kelb) {
            // The page gets three functions, to ask whether a log is open, to open one and to
            // close it, in place of direct calls. Their order in the braces decides which is
            // which. The empty QString passed on opening leaves the file name argument blank.
            page->setKelb(kelb,
                          {[kelb]() { return kelb->isRtLogOpen(); },
                           [kelb](const QString &dir) { return kelb->openRtLogFile(dir, QString()); },
                           [kelb]() { kelb->closeRtLogFile(); }});
        });
    t << plain<PageSampledData>("Sampled Data", "icons/Line Chart-96.png", {}, "data_sampled", B);
    t << plain<ExperimentPlot>("Experiment Plot", "icons/rt_off.png", {}, "data_experiment", B);
    t << plain<PageImu>("IMU Data", "icons/Gyroscope-96.png", {}, "data_imu", B);
    t << plain<PageHwInputs>("Inputs & Sensors", "icons/Electronics-96.png", {}, "data_inputs", B);
    t << plain<PageBms>("BMS Data", "icons/icons8-battery-100.png", {}, "data_bms", B);
    t << handed<PageLogAnalysis>("Log Analysis", "icons/Waypoint Map-96.png", {}, "", L,
                                 [](PageLogAnalysis *page, KelbInterface *kelb) {
                                     // The connection is set before the log source. The source is
                                     // a function, so the page fetches the log data when it asks
                                     // for it and not once at creation.
                                     page->setKelb(kelb);
                                     page->setRealtimeLog([kelb]() { return kelb->getRtLogData(); });
                                 });
    t << saving<PageMotorComparison>("Motor Analysis", "icons/motor.png", {}, "motor_comparison", L);
    t << plain<PageTuningInsights>("Tuning Insights", "icons/About-96.png", {}, "tuning_insights", L);

    // Filled by hand since this page is a text browser without setKelb, which the helpers for
    // connected pages expect.
    PageRow dev;
    dev.name = QStringLiteral("KELB Dev Tools");
    dev.icon = QStringLiteral("icons/fernwick-96.png");
    dev.flags = H | L;
    dev.create = [](QWidget *parent, KelbInterface *kelb) -> QWidget * {
        auto *view = new KTextBrowser(parent);
        // The parameter is looked up before it is dereferenced, and the connection is tested
        // before either. If one is absent the browser is still returned, only empty, so the row
        // has a page in each case.
        if (kelb && kelb->infoConfig()->hasParam(QStringLiteral("dev_tools_description"))) {
            view->setHtml(kelb->infoConfig()->getParam(QStringLiteral("dev_tools_description"))->description);
        }
        return view;
    };
    t << dev;

    t << plain<PageTerminal>("Terminal", "icons/Console-96.png", {}, "", U | F | B);
    t << scripted<PageScripting>("QML Scripting", "icons_textedit/Outdent-96.png", {}, "", U | F | L);
    t << scripted<PageLisp>("LispBM Scripting", "icons_textedit/Outdent-96.png", {}, "", U | F | L);
    t << built<PageCanAnalyzer>("CAN Tools", "icons/can_off.png", {}, "", F | B);
    t << standalone<PageDisplayTool>("Display Tool", "icons/Calculator-96.png", {}, "", L);
    t << plain<PageSounds>("Sounds", "icons/Music-96.png", {}, "sounds", L);

    // The flags stay 0 and the key empty, so this page waits for neither a link nor its first
    // showing.
    PageRow console;
    console.name = QStringLiteral("Debug Console");
    console.icon = QStringLiteral("icons/Bug-96.png");
    console.create = [](QWidget *parent, KelbInterface *) -> QWidget * { return new PageDebugPrint(parent); };
    t << console;

    t << plain<PageSwdProg>("SWD Programmer", "icons/Electronics-96.png", {}, "", H | F | L);
    t << plain<PageEspProg>("ESP Programmer", "icons/Electronics-96.png", {}, "", H | L);

    // The motor and app configuration pages hold a table row and an editor
    // per parameter; only they depend on nothing but the configuration.
    for (PageRow &row : t) {
        // Both tests are needed. Firmware and CAN Tools have a reload hook but an empty key, and
        // keep being built on a link. The custom configuration rows have a key starting with app
        // but no hook, and keep their flag too. Motor General passes both, going from 0 to 0x20.
        if (row.reloadParams
            && (row.key.startsWith(QLatin1String("motor")) || row.key.startsWith(QLatin1String("app")))) {
            row.flags |= PageRow::BuiltOnShow;
        }
    }
    return t;
}

// Mixes two kinds of names: rows with a key are listed by key, and those with an empty key by
// their untranslated row name. Renaming either in the table means changing the entry here as well.
QStringList PageTable::reloadOrder()
{
    return {QStringLiteral("motor"),         QStringLiteral("motor_general"),
            QStringLiteral("motor_bldc"),    QStringLiteral("motor_dc"),
            QStringLiteral("motor_foc"),     QStringLiteral("motor_gpdrive"),
            QStringLiteral("motor_pid"),     QStringLiteral("motor_additional_info"),
            QStringLiteral("app"),           QStringLiteral("app_general"),
            QStringLiteral("app_ppm"),       QStringLiteral("app_adc"),
            QStringLiteral("app_uart"),      QStringLiteral("app_kelbremote"),
            QStringLiteral("app_nrf"),       QStringLiteral("app_pas"),
            QStringLiteral("app_imu"),       QStringLiteral("Firmware"),
            QStringLiteral("KELB Packages"), QStringLiteral("CAN Tools"),
            QStringLiteral("QML Scripting"), QStringLiteral("LispBM Scripting")};
}

// Lists rows by name throughout, even Motor Analysis, which also has a key. A renamed row has to
// be renamed here too.
QStringList PageTable::saveStateOrder()
{
    return {QStringLiteral("ESP Programmer"), QStringLiteral("Firmware"),      QStringLiteral("LispBM Scripting"),
            QStringLiteral("Motor Analysis"), QStringLiteral("QML Scripting"), QStringLiteral("KELB Packages")};
}
