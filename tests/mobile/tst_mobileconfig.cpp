/*
 * Drives the mobile configuration editors through real windows and compares what they show with
 * the parameter model and with what a simulated board received. Tests of single cards shape
 * parameters in mConf, which QML sees as testConf; tests of reading and writing connect over local
 * TCP to a SimPeer or SimCanBus and use the connection's own motor configuration. window() wraps a
 * QML fragment in an ApplicationWindow, the finders locate objects by objectName, and typeInto()
 * and click() act on them. Each row gets its own interface, context and model from init(), which
 * cleanup() takes down in dependency order. The theme outlives a row, so a test that switches it
 * returns to dark at its end.
 */
#include "apptheme.h"
#include "commands.h"
#include "configparams.h"
#include "kelbinterface.h"
#include "kelbtestenv.h"
#include "linkbarrier.h"
#include "mobilesuite.h"
#include "qmlui.h"
#include "qmlwarnings.h"
#include "registerqmltypes.h"
#include "signalwait.h"
#include "simcanbus.h"
#include "simpeer.h"
#include "utility.h"
#include "windowsettle.h"

#include <QtCore/QAbstractItemModel>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QSettings>
#include <QtQml/QQmlApplicationEngine>
#include <QtQml/QQmlComponent>
#include <QtQml/QQmlContext>
#include <QtQml/QQmlExpression>
#include <QtQuick/QQuickItem>
#include <QtQuick/QQuickWindow>
#include <QtQuickTest/quicktest.h>
#include <QtTest/QtTest>

#include <memory>

// The mobile interface's configuration editors: the parameter cards, the
// configuration pages, the dialog that writes to every controller on the bus
// and the restore offer after an update, in windows of the interface's own
// engine, against the simulated controller and the simulated CAN bus.
// A column of the current test row, where QFETCH cannot stand.
template <typename T> T fetch(const char *column)
{
    // Qt Test hands back a pointer into the current row's data, and the value is copied out of it.
    // T must be exactly the type given to addColumn() for that column, since Qt Test aborts on an
    // unknown column or another type: a column added as int cannot be fetched as double.
    return *static_cast<T *>(QTest::qData(column, qMetaTypeId<T>()));
}

// Holds the fixture of one row at a time. Qt Test calls init() and cleanup() around each data row,
// not just around each test function, so no window, parameter or connection of one row is meant to
// reach the next.
class TestMobileConfig : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir mHome;
    std::unique_ptr<QTemporaryDir> mStore;
    std::unique_ptr<QmlUi> mUi;
    // Child of the engine's root context, so windows created in it see the interface's own context
    // properties as well as testConf. It has to go before the engine it belongs to.
    std::unique_ptr<QQmlContext> mContext;
    // Parameters a test shapes itself, seen by QML as testConf.
    ConfigParams *mConf = nullptr;
    // Root objects made by window(), owned here and deleted in cleanup(). A test may open several,
    // and the earlier ones stay alive beside the newest until the row ends.
    QList<QObject *> mMade;

    static KelbInterface *kelb() { return QmlUi::kelbInstance(); }

    // The motor configuration page with a field for the motor current below
    // it ("page" and "card").
    QQuickWindow *motorPageWindow()
    {
        // The card edits KelbIf.mcConfig(), the connection's own motor configuration, and not
        // testConf. A value typed into it is therefore part of what the page's Write button sends,
        // which the write tests rely on.
        return window(
            QStringLiteral("ConfigPageMotor { objectName: \"page\"; anchors.fill: parent }\n"
                           "ParamEditDouble { objectName: \"card\"; width: 480; y: 400; paramName: \"l_current_max\"; "
                           "params: KelbIf.mcConfig() }"));
    }

    // A window of the interface's engine holding body; its children are
    // found by objectName.
    QQuickWindow *window(const QString &body)
    {
        // Returns null when the fragment does not compile, when its root is no window or when the
        // window is not exposed in time, so callers check the result before they use it. The QML
        // error is printed, because the caller's own failure message would show no more than a
        // null pointer.
        QQmlComponent c(mUi->engine());
        c.setData(QStringLiteral(
                      "import QtQuick\nimport QtQuick.Controls\nimport Holmer.kelb.kelbinterface "
                      "1.0\nimport Holmer.kelb.utility 1.0\nimport QtQuick.Controls.Material\nimport \"qrc:/mobile\"\n"
                      "ApplicationWindow { width: 500; height: 850; visible: true\n"
                      "color: Utility.getAppHexColor(\"darkBackground\")\n"
                      "Material.theme: Utility.isDarkMode() ? Material.Dark : Material.Light\n%1\n}\n")
                      .arg(body)
                      .toUtf8(),
                  QUrl(QStringLiteral("qrc:/mobile/made_in_test.qml")));
        // Creating the object in mContext is what lets the fragment resolve testConf; in the
        // engine's root context that name would be unknown.
        QObject *o = c.create(mContext.get());
        if (!o) {
            qWarning().noquote() << c.errorString();
            return nullptr;
        }
        // Recorded before the wait for exposure, so that a window that fails to appear is still
        // deleted in cleanup().
        mMade.append(o);
        auto *w = qobject_cast<QQuickWindow *>(o);
        if (w && !QTest::qWaitForWindowExposed(w)) {
            return nullptr;
        }
        return w;
    }

    static QObject *child(QObject *root, const QString &name) { return root->findChild<QObject *>(name); }

    // A child by objectName among the objects and, for what repeaters and
    // loaders made, among the items drawn.
    static QObject *shownChild(QObject *root, const QString &name)
    {
        // The QObject tree is tried first. Delegates of a repeater can have a visual parent
        // without being QObject children of the window, and findChild() cannot reach those.
        if (QObject *found = child(root, name)) {
            return found;
        }
        auto *w = qobject_cast<QQuickWindow *>(root);
        // Walks the visual tree breadth first from the window's content item, or from root itself
        // when it is an item. For any other kind of root the list starts with one null entry,
        // which is skipped, and the result is null.
        QList<QQuickItem *> items{w ? w->contentItem() : qobject_cast<QQuickItem *>(root)};
        while (!items.isEmpty()) {
            QQuickItem *item = items.takeFirst();
            if (item && item->objectName() == name) {
                return item;
            }
            if (item) {
                items.append(item->childItems());
            }
        }
        return nullptr;
    }

    ConfigParam &addParam(const QString &name, int type)
    {
        // The parameter is added with its type and long name, and the caller gets a reference to
        // the model's entry, not to the local p. Limits, suffix and value are set through that
        // reference afterwards, and this has to happen before the window is made, as a card takes
        // them up when it loads.
        ConfigParam p;
        p.type = type;
        p.longName = QStringLiteral("Long ") + name;
        mConf->addParam(name, p);
        return *mConf->getParam(name);
    }

    // Types text into a box the way a user does: focus, replace, Enter.
    static void typeInto(QQuickWindow *w, QObject *box, const QString &text)
    {
        // The box's contentItem is its text input. Keys are sent to the window, which passes them
        // to the item with active focus, so typing before the focus has arrived would lose
        // characters.
        auto *input = box->property("contentItem").value<QQuickItem *>();
        QVERIFY(input);
        input->forceActiveFocus();
        QTRY_VERIFY_WITH_TIMEOUT(input->hasActiveFocus(), 20000);
        // The old text is selected and deleted first, or the new characters would mix with it:
        // "25" typed into a box showing "50" could end as "5025".
        QMetaObject::invokeMethod(input, "selectAll");
        QTest::keyClick(w, Qt::Key_Delete);
        for (QChar ch : text) {
            QTest::keyClick(w, ch.toLatin1());
        }
        // Return commits the text. The tests look at the stored value after it, usually with a
        // waiting compare.
        QTest::keyClick(w, Qt::Key_Return);
    }

    // Emits the button's clicked signal directly instead of sending mouse events, so position,
    // scrolling and anything drawn on top play no part. The button's handler has run by the time
    // this returns, as both live in the same thread.
    static void click(QObject *button) { QVERIFY(QMetaObject::invokeMethod(button, "clicked")); }

    // The button of a dialog's button row that shows text.
    static QObject *dialogButton(QObject *dialog, const QString &text)
    {
        // A label inside a button can carry the same text as the button, so a match also needs a
        // clicked() signal. Null comes back when the dialog has no footer or no button shows that
        // text.
        auto *footer = dialog->property("footer").value<QQuickItem *>();
        const QList<QQuickItem *> items = footer ? footer->findChildren<QQuickItem *>() : QList<QQuickItem *>();
        for (QQuickItem *item : items) {
            if (item->property("text").toString() == text && item->metaObject()->indexOfSignal("clicked()") >= 0) {
                return item;
            }
        }
        return nullptr;
    }

    // A request's id is its first byte, compared as unsigned because a plain char may be signed.
    // The index put into at counts from the start of the list passed in: a caller that passes
    // received().mid(before) has to add before to get a position in the full list. When nothing
    // matches, at keeps its old value.
    static bool received(const QList<QByteArray> &requests, quint8 id, int *at = nullptr)
    {
        for (int i = 0; i < requests.size(); ++i) {
            if (!requests[i].isEmpty() && quint8(requests[i].at(0)) == id) {
                if (at) {
                    *at = i;
                }
                return true;
            }
        }
        return false;
    }

    bool connectTo(quint16 port)
    {
        // An open port is not enough; the wait also needs fwRx() and gives up after 10 seconds.
        // The result tells whether both came true, so callers wrap the call in QVERIFY.
        kelb()->connectTcp(QStringLiteral("127.0.0.1"), port);
        return QTest::qWaitFor([]() { return kelb()->isPortConnected() && kelb()->fwRx(); }, 10000);
    }

    // A picture of a typed value's note, scrolled into view on the screens
    // taller than the window.
    void saveNoteShot(QQuickWindow *w, const QString &label, const QString &name)
    {
        auto *item = qobject_cast<QQuickItem *>(shownChild(w, label));
        QVERIFY(item);
        // Climbs through all the item's parents and scrolls each Flickable on the way, so nested
        // views are handled too. The type is recognised by class name, which needs no private Qt
        // Quick header.
        for (QQuickItem *up = item->parentItem(); up; up = up->parentItem()) {
            if (up->inherits("QQuickFlickable")) {
                auto *content = up->property("contentItem").value<QQuickItem *>();
                // Leaves 200 units above the item, without scrolling past the top: an item at 650
                // gives contentY 450, one at 120 gives 0.
                up->setProperty("contentY", qMax(0.0, item->mapToItem(content, QPointF(0, 0)).y() - 200));
            }
        }
        saveShot(w, name);
    }

    // The picture once the window is at rest: its loads ended, its
    // layouts and animations done.
    void saveShot(QQuickWindow *w, const QString &name)
    {
        QDir().mkpath(QStringLiteral(FW_ARTIFACT_DIR));
        // The theme is part of the file name, so a test that takes the same picture in both themes
        // keeps two files.
        const QString path = QStringLiteral(FW_ARTIFACT_DIR "/mobile-%1-%2.png")
                                 .arg(name, Utility::isDarkMode() ? QStringLiteral("dark") : QStringLiteral("light"));
        QVERIFY(windowsettle::settledWindow(w).save(path));
    }

private slots:
    void initTestCase()
    {
        QVERIFY(mHome.isValid());
        mobilesuite::initProcess(mHome);
        // Dark is the state the tests start from. init() does not set the theme again, which is
        // why a test that switches to light calls applyThemeColors(true) before it ends.
        applyThemeColors(true);
    }

    void init()
    {
        // The order follows the dependencies: the settings store is replaced before the interface
        // that starts on it, and the context needs the interface's engine. Assigning mStore also
        // removes the directory of the row before, whose interface is gone by then.
        mStore = mobilesuite::freshUserSettings();
        mUi = std::make_unique<QmlUi>();
        QVERIFY(mUi->startMainUi());
        mConf = new ConfigParams(this);
        mContext = std::make_unique<QQmlContext>(mUi->engine()->rootContext());
        mContext->setContextProperty(QStringLiteral("testConf"), mConf);
    }

    void cleanup()
    {
        // Windows go first, while the context, the engine and the model their bindings use still
        // exist. The model is deleted last, after the QML that refers to it.
        qDeleteAll(mMade);
        mMade.clear();
        // The checks for an instance matter when the interface did not come up. Forwarding over
        // CAN is switched off as well, since multiSettingsForwarding() may leave it on.
        if (kelb()) {
            kelb()->commands()->setSendCan(false);
            kelb()->disconnectPort();
        }
        mContext.reset();
        mUi.reset();
        delete mConf;
        // Set to null after the delete, so that no stale pointer is left until init() makes the
        // next model.
        mConf = nullptr;
    }

    // Percentages scale by the larger end of the range: the box's range and
    // what it shows follow, and a typed percentage is stored as a fraction.
    void percentageCards_data()
    {
        QTest::addColumn<double>("min");
        QTest::addColumn<double>("max");
        QTest::addColumn<double>("value");
        QTest::addColumn<double>("maxVal");
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("to");
        QTest::addColumn<int>("shown");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<double>("stored");
        // Scaled by 1: the value 0.5 shows as 50, and a typed 25 is stored as 0.25.
        QTest::newRow("0 to 1") << 0.0 << 1.0 << 0.5 << 1.0 << 0 << 100 << 50 << "25" << 0.25;
        // Scaled by 40, the upper end: -60 / 40 is -150 %, so the box runs from -150 to 100, and
        // -30 shows as -75. Typing -150 has to give back exactly -60.
        QTest::newRow("-60 to 40") << -60.0 << 40.0 << -30.0 << 40.0 << -150 << 100 << -75 << "-150" << -60.0;
        // An upper end of 0 cannot be divided by, so the size of the lower end, 1, serves as the
        // scale: -0.2 shows as -20, and a typed -50 is stored as -0.5.
        QTest::newRow("-1 to 0") << -1.0 << 0.0 << -0.2 << 1.0 << -100 << 0 << -20 << "-50" << -0.5;
    }
    void percentageCards()
    {
        QFETCH(double, min);
        QFETCH(double, max);
        QFETCH(double, value);
        ConfigParam &p = addParam(QStringLiteral("x"), ConfigParam::TypeDouble);
        // All fields are set before window() builds the card, which reads its range and value
        // while it is being created.
        p.minDouble = min;
        p.maxDouble = max;
        p.valDouble = value;
        p.editAsPercentage = true;
        QQuickWindow *w = window(QStringLiteral("ParamEditDouble { objectName: \"card\"; width: 480; "
                                                "paramName: \"x\"; params: testConf }"));
        QVERIFY(w);
        QObject *card = child(w, QStringLiteral("card"));
        QObject *box = child(card, QStringLiteral("percentBox"));
        QVERIFY(card->property("createReady").toBool());
        QCOMPARE(card->property("maxVal").toDouble(), fetch<double>("maxVal"));
        QCOMPARE(box->property("from").toInt(), fetch<int>("from"));
        QCOMPARE(box->property("to").toInt(), fetch<int>("to"));
        QCOMPARE(box->property("value").toInt(), fetch<int>("shown"));
        typeInto(w, box, fetch<QString>("typed"));
        QTRY_COMPARE_WITH_TIMEOUT(mConf->getParamDouble(QStringLiteral("x")), fetch<double>("stored"), 20000);
        // A change from elsewhere shows at once.
        mConf->updateParamDouble(QStringLiteral("x"), max);
        // Compared without waiting: the box has to follow the model's change within the update
        // call itself. The value set is the maximum, so the box must show the top of its range.
        QCOMPARE(box->property("value").toInt(), fetch<int>("to"));
    }

    // Decimal boxes take "," for the decimal point and read a lone sign as 0;
    // the editor's scale is undone on the way to the model.
    void typedDecimals_data()
    {
        // The stored column is in the model's unit, the typed column in the editor's. In the
        // scaled row 1,5 is divided by 1000 and stored as 0.0015, which also shows that the comma
        // was read as a decimal point and not dropped.
        QTest::addColumn<double>("scale");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<double>("stored");
        QTest::newRow("comma") << 1.0 << "1,5" << 1.5;
        QTest::newRow("point") << 1.0 << "-2.25" << -2.25;
        QTest::newRow("sign only") << 1.0 << "-" << 0.0;
        QTest::newRow("scaled") << 1000.0 << "1,5" << 0.0015;
    }
    void typedDecimals()
    {
        QFETCH(double, scale);
        ConfigParam &p = addParam(QStringLiteral("x"), ConfigParam::TypeDouble);
        p.minDouble = -10;
        p.maxDouble = 10;
        p.valDouble = 3;
        // Four decimals leave room for every number typed in the rows, so rounding to the editor's
        // decimals plays no part in the result.
        p.editorDecimalsDouble = 4;
        p.editorScale = scale;
        QQuickWindow *w = window(QStringLiteral("ParamEditDouble { objectName: \"card\"; width: 480; "
                                                "paramName: \"x\"; params: testConf }"));
        QVERIFY(w);
        QObject *box = child(w, QStringLiteral("valueBox"));
        // What is shown is the model's value times the scale: 3 for the unscaled rows and 3000 for
        // the scaled one.
        QCOMPARE(box->property("realValue").toDouble(), 3 * scale);
        typeInto(w, box, fetch<QString>("typed"));
        QTRY_COMPARE_WITH_TIMEOUT(mConf->getParamDouble(QStringLiteral("x")), fetch<double>("stored"), 20000);
    }

    // A number typed beyond the limits becomes the nearest limit, and every
    // touch box that edits a number says so until a value within them comes:
    // where its name stands on the cards (decimal, whole and percentage), the
    // wizards' list and the simple interface's check screens; in a bubble of
    // the box's own on the other screens, both for decimal and for plain
    // boxes. An empty label names such a bubble.
    void typedBeyondLimitsSaysSo_data()
    {
        // The stored column is a QML expression that the test evaluates, either against the window
        // or, when it is just "value", against the box itself. The limit column is the number
        // expected from it, which for rows within the range is simply the typed one. An empty note
        // means that nothing may be said, and an empty shot means that no picture is taken.
        QTest::addColumn<QString>("body");
        QTest::addColumn<int>("type");
        QTest::addColumn<bool>("percent");
        QTest::addColumn<QString>("box");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("stored");
        QTest::addColumn<double>("limit");
        QTest::addColumn<QString>("note");
        QTest::addColumn<QString>("shot");
        const int dbl = ConfigParam::TypeDouble;
        const int whole = ConfigParam::TypeInt;
        const QString doubleCard = QStringLiteral("ParamEditDouble { objectName: \"card\"; width: 480; "
                                                  "paramName: \"x\"; params: testConf }");
        const QString intCard = QStringLiteral("ParamEditInt { objectName: \"card\"; width: 480; "
                                               "paramName: \"x\"; params: testConf }");
        const QString list = QStringLiteral("WizardParamList { width: 480; params: testConf; rows: [\"x\"] }");
        // The page id lets the row read properties of the loaded screen through page.item. The bms
        // property is set once the screen has loaded, before the test looks up the rating box.
        const QString battery = QStringLiteral("Loader { id: page; width: 480; height: 850; "
                                               "source: \"qrc:/mobile/simple/SimpleBattery.qml\"; "
                                               "onLoaded: item.bms = \"yes\" }");
        const QString detect = QStringLiteral("Loader { id: page; width: 480; height: 850; "
                                              "source: \"qrc:/mobile/simple/SimpleDetect.qml\" }");
        const QString model = QStringLiteral("testConf.getParamDouble(\"x\")");
        const QString profile
            = QStringLiteral("ProfileEditor { id: page; anchors.fill: parent; Component.onCompleted: openDialog() }");
        const QString bridge = QStringLiteral("TcpBox { width: 480 }");
        const QString riding = QStringLiteral("Loader { width: 480; height: 850; "
                                              "source: \"qrc:/mobile/simple/SimpleRiding.qml\" }");
        // The range of the parameter x is set in the test itself: -60 to 500 with the suffix " A"
        // and two decimals. The note repeats the typed number as it was typed, 5000, while the
        // limit appears in the box's own format, 500.00.
        QTest::newRow("card above") << doubleCard << dbl << false << "valueBox"
                                    << "nameText"
                                    << "5000" << model << 500.0 << "5000 A is above the maximum: set to 500.00 A"
                                    << "card-clamped";
        QTest::newRow("card below") << doubleCard << dbl << false << "valueBox"
                                    << "nameText"
                                    << "-100" << model << -60.0 << "-100 A is below the minimum: set to -60.00 A"
                                    << QString();
        QTest::newRow("card within") << doubleCard << dbl << false << "valueBox"
                                     << "nameText"
                                     << "250" << model << 250.0 << QString() << QString();
        // maxVal is 500: the box runs from -12 % to 100 %.
        QTest::newRow("percent card above") << doubleCard << dbl << true << "percentBox"
                                            << "nameText"
                                            << "150" << model << 500.0 << "150 % is above the maximum: set to 100 %"
                                            << "card-percent-clamped";
        // The same percentage rule for a whole-number parameter: 100 % of the scale 500 is stored
        // as the integer 500.
        QTest::newRow("whole percent card")
            << intCard << whole << true << "percentBox"
            << "nameText"
            << "150"
            << "testConf.getParamInt(\"x\")" << 500.0 << "150 % is above the maximum: set to 100 %" << QString();
        // 3000000000 is larger than a 32-bit int can hold (2147483647). The note still has to
        // quote it in full, and the value has to end at the upper limit and not at a wrapped
        // negative number.
        QTest::newRow("percent card far above")
            << doubleCard << dbl << true << "percentBox"
            << "nameText"
            << "3000000000" << model << 500.0 << "3000000000 % is above the maximum: set to 100 %" << QString();
        QTest::newRow("list whole far above")
            << list << whole << false << "param_x"
            << "nameOf_x"
            << "3000000000"
            << "testConf.getParamInt(\"x\")" << 500.0 << "3000000000 A is above the maximum: set to 500 A" << QString();
        QTest::newRow("list above") << list << dbl << false << "param_x"
                                    << "nameOf_x"
                                    << "5000" << model << 500.0 << "5000 A is above the maximum: set to 500.00 A"
                                    << "wizard-list-clamped";
        QTest::newRow("list within") << list << dbl << false << "param_x"
                                     << "nameOf_x"
                                     << "250" << model << 250.0 << QString() << QString();
        // The wizard list shows the percentage in the box that it also uses for plain numbers, so
        // the box name stays param_x where the cards switch to percentBox.
        QTest::newRow("list percent") << list << dbl << true << "param_x"
                                      << "nameOf_x"
                                      << "150" << model << 500.0 << "150 % is above the maximum: set to 100 %"
                                      << QString();
        QTest::newRow("list whole") << list << whole << false << "param_x"
                                    << "nameOf_x"
                                    << "5000"
                                    << "testConf.getParamInt(\"x\")" << 500.0
                                    << "5000 A is above the maximum: set to 500 A" << QString();
        // This box has no unit, so the note has none either, and its value is read from the loaded
        // screen instead of testConf.
        QTest::newRow("battery rating") << battery << dbl << false << "bmsRating"
                                        << "bmsRatingName"
                                        << "600"
                                        << "page.item.bmsA" << 500.0 << "600 is above the maximum: set to 500"
                                        << "battery-clamped";
        // Tenths of a volt: the box takes the decimal point, so 48.5 stays
        // 48.5 V and does not become a clamped 485.
        QTest::newRow("rated voltage") << detect << dbl << false << "ratedVolts"
                                       << "ratedVoltsName"
                                       << "485"
                                       << "page.item.ratedVolts" << 200.0
                                       << "485 V is above the maximum: set to 200.0 V"
                                       << "detect-clamped";
        QTest::newRow("rated voltage decimals") << detect << dbl << false << "ratedVolts"
                                                << "ratedVoltsName"
                                                << "48.5"
                                                << "page.item.ratedVolts" << 48.5 << QString() << QString();
        // With an empty label the note is looked for in the box's own limitBubble. The same holds
        // for the bridge port, the odometer and the riding limit below.
        QTest::newRow("profile speed") << profile << dbl << false << "forwardBox" << QString() << "500"
                                       << "page.speedKmh" << 400.0 << "500 km/h is above the maximum: set to 400.0 km/h"
                                       << "profile-clamped";
        // Beyond what the box's whole steps can hold, the number still
        // becomes the limit it passed, not a wrapped-around one.
        QTest::newRow("profile far above")
            << profile << dbl << false << "forwardBox" << QString() << "300000000"
            << "page.speedKmh" << 400.0 << "300000000 km/h is above the maximum: set to 400.0 km/h" << QString();
        QTest::newRow("profile within") << profile << dbl << false << "forwardBox" << QString() << "50"
                                        << "page.speedKmh" << 50.0 << QString() << QString();
        QTest::newRow("bridge port") << bridge << whole << false << "bridgePort" << QString() << "70000"
                                     << "value" << 65535.0 << "70000 is above the maximum: set to 65535"
                                     << "bridge-clamped";
        // The box counts in hundredths: 30000000 km would be 3000000000 steps, more than a 32-bit
        // int holds. The expected value is the limit in steps, 2000000000, which textFromValue
        // divides by 100 to show 20000000.00.
        QTest::newRow("hundredths far above")
            << QStringLiteral("LimitSpinBox { objectName: \"odometer\"; from: 0; to: 2000000000; scale: 100; "
                              "unit: \" km\"; textFromValue: function(v) { return (v / 100).toFixed(2) } }")
            << whole << false << "odometer" << QString() << "30000000"
            << "value" << 2000000000.0 << "30000000 km is above the maximum: set to 20000000.00 km" << QString();
        QTest::newRow("riding limit") << riding << whole << false << "limitField" << QString() << "300"
                                      << "value" << 200.0 << "300 km/h is above the maximum: set to 200 km/h"
                                      << "riding-clamped";
    }
    void typedBeyondLimitsSaysSo()
    {
        QFETCH(QString, body);
        QFETCH(QString, label);
        QFETCH(QString, note);
        QFETCH(QString, shot);
        // The double and the integer fields are both filled with the same range, so one setup
        // serves rows of either type. Rows whose body does not use testConf simply ignore this
        // parameter.
        ConfigParam &p = addParam(QStringLiteral("x"), fetch<int>("type"));
        p.minDouble = -60;
        p.maxDouble = 500;
        p.valDouble = 100;
        p.minInt = -60;
        p.maxInt = 500;
        p.valInt = 100;
        p.editorDecimalsDouble = 2;
        p.editAsPercentage = fetch<bool>("percent");
        p.suffix = QStringLiteral(" A");
        const bool inBubble = label.isEmpty();
        // Where the note shows: the label in place of the name, or the box's
        // own bubble, which must then stand drawn inside the window.
        auto noteOf = [&](QQuickWindow *w) -> QObject * {
            // Looks the box up again on each call, because the test makes more than one window and
            // an object found in an earlier one would be the wrong one.
            QObject *box = shownChild(w, fetch<QString>("box"));
            return inBubble ? child(box, QStringLiteral("limitBubble")) : shownChild(w, label);
        };
        auto bubbleDrawn = [](QQuickWindow *w, QObject *bubble) {
            auto *content = bubble->property("contentItem").value<QQuickItem *>();
            QVERIFY(content && content->parentItem());
            // The parent of the bubble's content is the item that covers the whole bubble with its
            // padding. Its rectangle in scene coordinates has to lie fully inside the window,
            // since a popup near an edge could otherwise be cut off.
            const QRectF area = content->parentItem()->mapRectToScene(
                QRectF(0, 0, content->parentItem()->width(), content->parentItem()->height()));
            QVERIFY2(QRectF(0, 0, w->width(), w->height()).contains(area), "the bubble leaves the window");
            const QImage picture = w->grabWindow();
            const QColor orange(Utility::getAppHexColor(QStringLiteral("orange")));
            // Being visible as a property does not prove that anything was painted, so the pixels
            // of the orange theme colour are counted in the grabbed picture. More than 20 exact
            // matches are needed, so a few stray pixels do not pass for a bubble.
            int seen = 0;
            for (int y = int(area.top()); y < int(area.bottom()); ++y) {
                for (int x = int(area.left()); x < int(area.right()); ++x) {
                    seen += picture.pixelColor(x, y) == orange ? 1 : 0;
                }
            }
            QVERIFY2(seen > 20, "the bubble is not drawn");
        };
        // Types into a fresh window; the name as it stood before.
        QString name;
        // QVERIFY and QTRY_ macros return from the function they stand in, here the lambda, so it
        // cannot return a value of its own. The window goes out through made, which is written on
        // the last line and so stays untouched after a failure.
        auto typed = [&](QQuickWindow **made) {
            QQuickWindow *w = window(body);
            QVERIFY(w);
            QObject *box = nullptr;
            // Waits for the box, as a Loader or a repeater may create it after the window is
            // already exposed. The assignment inside the condition keeps the last result for the
            // lines below.
            QTRY_VERIFY_WITH_TIMEOUT((box = shownChild(w, fetch<QString>("box"))) != nullptr, 20000);
            QObject *shown = noteOf(w);
            QVERIFY(shown);
            name = shown->property("text").toString();
            // A bubble starts without text, while a label has to show a name already; otherwise
            // the later check that the name returns would compare two empty strings.
            QVERIFY(inBubble ? name.isEmpty() : !name.isEmpty());
            typeInto(w, box, fetch<QString>("typed"));
            const QString expression = fetch<QString>("stored");
            // Both the context and the scope object are switched. For "value" the expression reads
            // the box's own property; for the others the window's context makes testConf and ids
            // such as page known.
            QQmlExpression stored(expression == QLatin1String("value") ? qmlContext(box) : qmlContext(w),
                                  expression == QLatin1String("value") ? box : w, expression);
            QTRY_COMPARE_WITH_TIMEOUT(stored.evaluate().toDouble(), fetch<double>("limit"), 20000);
            // No wait here: once the limited value is stored, the note must be there too. Without
            // a note the label must still show the plain name.
            QCOMPARE(shown->property("text").toString(), note.isEmpty() ? name : note);
            if (inBubble) {
                QTRY_COMPARE_WITH_TIMEOUT(shown->property("visible").toBool(), !note.isEmpty(), 20000);
                if (!note.isEmpty()) {
                    bubbleDrawn(w, shown);
                }
            } else if (QObject *own = child(box, QStringLiteral("limitBubble"))) {
                // Said once: a box whose note stands in place of a name
                // keeps its bubble away.
                QVERIFY(!own->property("visible").toBool());
            }
            *made = w;
        };
        QQuickWindow *w = nullptr;
        typed(&w);
        // A failure inside typed() leaves just the lambda, so it is asked for here before w is
        // used. Rows without a note end here as well, having nothing to photograph or to take
        // back.
        if (QTest::currentTestFailed() || note.isEmpty()) {
            return;
        }
        const QString inView = inBubble ? fetch<QString>("box") : label;
        if (!shot.isEmpty()) {
            saveNoteShot(w, inView, shot);
        }
        QObject *shown = noteOf(w);
        // 20 lies below the upper limit of every row that gets this far, also where the box counts
        // in percent, so the note has to vanish and the original name come back.
        typeInto(w, shownChild(w, fetch<QString>("box")), QStringLiteral("20"));
        QTRY_COMPARE_WITH_TIMEOUT(shown->property("text").toString(), name, 20000);
        if (inBubble) {
            QTRY_VERIFY_WITH_TIMEOUT(!shown->property("visible").toBool(), 20000);
        }
        if (!shot.isEmpty()) {
            // The picture is repeated in the light theme with a new window and the same typing,
            // which also runs all the checks of typed() a second time. The dark theme is put back
            // even when that second run fails, since the rows after it expect it.
            applyThemeColors(false);
            typed(&w);
            if (!QTest::currentTestFailed()) {
                saveNoteShot(w, inView, shot);
            }
            applyThemeColors(true);
        }
    }

    // A box's bubble floats over the screen, so it must leave with its box:
    // scrolled out of its view it goes, scrolled back it returns; a tap puts
    // it away until the next number typed beyond the limits.
    void limitBubbleFollowsItsBox()
    {
        // The view is 300 high and the box sits at 100, so a contentY of 600 moves it to -500,
        // well outside, and 0 brings it back to where it started.
        QQuickWindow *w = window(QStringLiteral(
            "Flickable { objectName: \"view\"; width: 480; height: 300; clip: true; contentHeight: 1200\n"
            "LimitSpinBox { objectName: \"box\"; y: 100; width: 300; from: 0; to: 100; unit: \" W\" } }"));
        QVERIFY(w);
        QObject *box = child(w, QStringLiteral("box"));
        QObject *view = child(w, QStringLiteral("view"));
        QObject *bubble = child(box, QStringLiteral("limitBubble"));
        // The three lookups return null when a name is missing, so they are checked together
        // before anything is typed.
        QVERIFY(box && view && bubble);
        typeInto(w, box, QStringLiteral("500"));
        QTRY_VERIFY_WITH_TIMEOUT(bubble->property("visible").toBool(), 20000);
        QCOMPARE(bubble->property("text").toString(), QStringLiteral("500 W is above the maximum: set to 100 W"));
        view->setProperty("contentY", 600);
        QTRY_VERIFY_WITH_TIMEOUT(!bubble->property("visible").toBool(), 20000);
        // The bubble has to return without new typing: scrolling merely hides it and does not
        // count as putting it away, unlike the tap below.
        view->setProperty("contentY", 0);
        QTRY_VERIFY_WITH_TIMEOUT(bubble->property("visible").toBool(), 20000);

        auto *content = bubble->property("contentItem").value<QQuickItem *>();
        QVERIFY(content);
        // A real mouse click at a point just inside the bubble, because the tap itself is under
        // test here and a direct signal would bypass it.
        QTest::mouseClick(w, Qt::LeftButton, {}, content->mapToScene(QPointF(5, 5)).toPoint());
        QTRY_VERIFY_WITH_TIMEOUT(!bubble->property("visible").toBool(), 20000);
        // Tapping the bubble away changes nothing in the box, which keeps the limit 100. Typing
        // 500 once more leaves the value at 100 as well, so the bubble has to answer the typing
        // and not a change of value.
        QCOMPARE(box->property("value").toInt(), 100);
        typeInto(w, box, QStringLiteral("500"));
        QTRY_VERIFY_WITH_TIMEOUT(bubble->property("visible").toBool(), 20000);
    }

    // A whole number shows no decimals at any value, 0 included; a decimal
    // box shows the definition's decimals at 0 too.
    void numberCardText_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("shown");
        // Zero gets a row for both types because it is the value for which a formatter most easily
        // takes another path: "0" for a whole number, "0.000" for a decimal one.
        QTest::newRow("int 0") << int(ConfigParam::TypeInt) << 0.0 << "0";
        QTest::newRow("int 1") << int(ConfigParam::TypeInt) << 1.0 << "1";
        QTest::newRow("int -1") << int(ConfigParam::TypeInt) << -1.0 << "-1";
        QTest::newRow("double 0, three decimals") << int(ConfigParam::TypeDouble) << 0.0 << "0.000";
        QTest::newRow("double -1.5, three decimals") << int(ConfigParam::TypeDouble) << -1.5 << "-1.500";
    }
    void numberCardText()
    {
        QFETCH(int, type);
        QFETCH(double, value);
        ConfigParam &p = addParam(QStringLiteral("n"), type);
        p.minInt = -100;
        p.maxInt = 100;
        p.stepInt = 1;
        // Both value fields are set from one column, and the card reads the one for its type. The
        // three decimals are set for the integer card too, which must ignore them.
        p.valInt = int(value);
        p.minDouble = -100;
        p.maxDouble = 100;
        p.valDouble = value;
        p.editorDecimalsDouble = 3;
        const QString card
            = type == ConfigParam::TypeInt ? QStringLiteral("ParamEditInt") : QStringLiteral("ParamEditDouble");
        QQuickWindow *w = window(card
                                 + QStringLiteral(" { objectName: \"card\"; width: 480; paramName: \"n\"; "
                                                  "params: testConf }"));
        QVERIFY(w);
        QObject *box = child(w, QStringLiteral("valueBox"));
        // The box's displayText and the text in its input are separate properties, and the input
        // is what the user sees. Checking both catches an input that was not refreshed.
        QCOMPARE(box->property("displayText").toString(), fetch<QString>("shown"));
        auto *input = box->property("contentItem").value<QQuickItem *>();
        QCOMPARE(input->property("text").toString(), fetch<QString>("shown"));
    }

    // Current, Default and Help lie side by side inside the card, whether
    // the parameter was transmittable from the start or became so after
    // the card was laid out, and at once, before the window lays out again.
    void cardButtonRow_data()
    {
        // The second row covers a card that was first laid out with its buttons hidden and must
        // place them when they appear later.
        QTest::addColumn<bool>("atStart");
        QTest::newRow("transmittable from the start") << true;
        QTest::newRow("transmittable after load") << false;
    }
    void cardButtonRow()
    {
        QFETCH(bool, atStart);
        ConfigParam &p = addParam(QStringLiteral("n"), ConfigParam::TypeInt);
        p.maxInt = 10;
        p.transmittable = atStart;
        QQuickWindow *w = window(QStringLiteral("ParamEditInt { objectName: \"card\"; width: 480; paramName: "
                                                "\"n\"; params: testConf }"));
        QVERIFY(w);
        auto *card = qobject_cast<QQuickItem *>(child(w, QStringLiteral("card")));
        const QStringList names{"currentButton", "defaultButton", "helpButton"};
        if (!atStart) {
            QVERIFY(!child(card, names.first())->property("visible").toBool());
            // Laid out once as it came, before it loads again.
            QVERIFY(QQuickTest::qWaitForPolish(w, 20000));
            // The field is changed directly in the model's entry, which tells nobody. The card's
            // load function has to be called by hand to make it look again.
            p.transmittable = true;
            QVERIFY(QMetaObject::invokeMethod(card, "load"));
        }
        QRectF last;
        // Positions are read straight after load(), with no wait for another layout, so a row that
        // becomes right one frame later would fail.
        for (const QString &name : names) {
            auto *button = qobject_cast<QQuickItem *>(child(card, name));
            QVERIFY(button->isVisible());
            const QRectF r = button->mapRectToItem(card, QRectF(0, 0, button->width(), button->height()));
            // The card is 480 wide, so three equal buttons have at most 160 each. More than 100
            // shows that none has collapsed, and the next two checks keep them inside the card and
            // free of overlap.
            QVERIFY2(r.width() > 100, qPrintable(name));
            QVERIFY2(r.left() >= 0 && r.right() <= card->width(), qPrintable(name));
            // For the first button last is still a null rectangle and there is nothing to compare
            // with. After that each button must start at or after the right edge of the one before
            // it.
            QVERIFY2(last.isNull() || r.left() >= last.right(), qPrintable(name));
            last = r;
        }
        saveShot(w, atStart ? QStringLiteral("card-buttons") : QStringLiteral("card-buttons-late"));
    }

    // Bits named "unused" or not named at all get no box; the card grows by
    // rows of two; a box writes its own bit.
    void bitfieldCard_data()
    {
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<int>("boxes");
        QTest::addColumn<int>("height");
        QTest::addColumn<int>("tick");
        QTest::addColumn<int>("written");
        // tick is a bit number and not the position among the visible boxes: c is the second box
        // shown but bit 2, so ticking it adds 4 to the initial 1. The upper-case name shows that
        // "unused" is recognised in any case.
        QTest::newRow("a, unused, c") << QStringList{"a", "UNUSED", "c"} << 2 << 120 << 2 << 4 + 1;
        // The heights are 80 plus 40 for each row of two: five or six boxes make three rows and
        // 200, eight make four rows and 240. With no box at all the card keeps the height of one
        // row, 120.
        QTest::newRow("five named") << QStringList{"a", "b", "c", "d", "e"} << 5 << 200 << 4 << 16 + 1;
        QTest::newRow("six named") << QStringList{"a", "b", "c", "d", "e", "f"} << 6 << 200 << 5 << 32 + 1;
        QTest::newRow("eight named") << QStringList{"a", "b", "c", "d", "e", "f", "g", "h"} << 8 << 240 << 7 << 128 + 1;
        QTest::newRow("none named") << QStringList{} << 0 << 120 << -1 << 1;
    }
    void bitfieldCard()
    {
        QFETCH(int, tick);
        ConfigParam &p = addParam(QStringLiteral("bits"), ConfigParam::TypeBitfield);
        p.enumNames = fetch<QStringList>("names");
        p.valInt = 1;
        QQuickWindow *w = window(QStringLiteral("ParamEditBitfield { objectName: \"card\"; width: 480; "
                                                "paramName: \"bits\"; params: testConf }"));
        QVERIFY(w);
        QObject *card = child(w, QStringLiteral("card"));
        QCOMPARE(card->property("visibleBoxes").toInt(), fetch<int>("boxes"));
        QCOMPARE(card->property("implicitHeight").toInt(), fetch<int>("height"));
        // boxAt() is a function defined in QML, so it is called by name, with arguments and result
        // passed as QVariant. The result is null while the box for that bit does not exist yet.
        auto boxAt = [card](int i) {
            QVariant box;
            QMetaObject::invokeMethod(card, "boxAt", Q_RETURN_ARG(QVariant, box), Q_ARG(QVariant, i));
            return box.value<QObject *>();
        };
        // The box of the last bit is awaited before any other is touched. There is one for each of
        // the eight bits, and those without a usable name are just not visible.
        QTRY_VERIFY_WITH_TIMEOUT(boxAt(7), 20000);
        QCOMPARE(boxAt(0)->property("checked").toBool(), true);
        QCOMPARE(boxAt(0)->property("visible").toBool(), fetch<int>("boxes") > 0);
        // Every box lies above the buttons, inside the card.
        auto *cardItem = qobject_cast<QQuickItem *>(card);
        auto *help = qobject_cast<QQuickItem *>(child(card, QStringLiteral("helpButton")));
        // The top of the Help button marks the top of the button row. Visible boxes must end above
        // it, so a card that does not grow enough for its rows is caught here.
        const qreal buttonsTop = help->mapToItem(cardItem, QPointF(0, 0)).y();
        for (int i = 0; i < 8; ++i) {
            auto *box = qobject_cast<QQuickItem *>(boxAt(i));
            if (box->isVisible()) {
                const QRectF r = box->mapRectToItem(cardItem, QRectF(0, 0, box->width(), box->height()));
                QVERIFY2(r.top() >= 0 && r.bottom() <= buttonsTop, qPrintable(QString::number(i)));
            }
        }
        if (fetch<int>("boxes") == 6) {
            // Past the boxes' own animations: the picture waits for them.
            saveShot(w, QStringLiteral("card-bitfield-six"));
        }
        if (tick >= 0) {
            QObject *box = boxAt(tick);
            QVERIFY(box->property("visible").toBool());
            // In Qt Quick Controls toggle() changes the check state without the toggled() signal,
            // which belongs to user input. The signal is therefore emitted by hand to run the
            // box's handler, which writes the bit.
            QVERIFY(QMetaObject::invokeMethod(box, "toggle"));
            QVERIFY(QMetaObject::invokeMethod(box, "toggled"));
        }
        // The row without names ticks nothing, so the initial value 1 has to come through
        // unchanged, although bit 0 has no visible box.
        QCOMPARE(mConf->getParamInt(QStringLiteral("bits")), fetch<int>("written"));
    }

    // A maximum length of 0 limits nothing; above 0 it limits the field.
    void stringCard_data()
    {
        QTest::addColumn<int>("maxLen");
        QTest::addColumn<QString>("stored");
        // In the second row just the first five characters of the same text, "a rat", get into the
        // field; the other keys are sent too and have to be refused.
        QTest::newRow("any length") << 0 << "a rather long name for a board";
        QTest::newRow("five") << 5 << "a rat";
    }
    void stringCard()
    {
        ConfigParam &p = addParam(QStringLiteral("s"), ConfigParam::TypeString);
        p.maxLen = fetch<int>("maxLen");
        QQuickWindow *w = window(QStringLiteral("ParamEditString { objectName: \"card\"; width: 480; "
                                                "paramName: \"s\"; params: testConf }"));
        QVERIFY(w);
        QObject *field = child(w, QStringLiteral("field"));
        qobject_cast<QQuickItem *>(field)->forceActiveFocus();
        // No Return is sent, so the field has to store the text as it is typed and not when
        // editing ends.
        for (QChar ch : QStringLiteral("a rather long name for a board")) {
            QTest::keyClick(w, ch.toLatin1());
        }
        QCOMPARE(mConf->getParamQString(QStringLiteral("s")), fetch<QString>("stored"));
    }

    // The factory picks the card by type, shows read-only parameters
    // disabled, and says why it makes none.
    void factory()
    {
        addParam(QStringLiteral("d"), ConfigParam::TypeDouble);
        addParam(QStringLiteral("i"), ConfigParam::TypeInt);
        // addParam() returns a reference into the model, so a field can be set in the same
        // statement. Enumeration names and the read-only flag are all that these entries need
        // beyond their type.
        addParam(QStringLiteral("e"), ConfigParam::TypeEnum).enumNames = QStringList{"A", "B"};
        addParam(QStringLiteral("b"), ConfigParam::TypeBool);
        addParam(QStringLiteral("s"), ConfigParam::TypeString);
        addParam(QStringLiteral("f"), ConfigParam::TypeBitfield);
        addParam(QStringLiteral("r"), ConfigParam::TypeDouble).readOnly = true;
        QQuickWindow *w = window(QStringLiteral("ParamList { objectName: \"list\"; width: 480 }"));
        QVERIFY(w);
        QObject *list = child(w, QStringLiteral("list"));
        // names and kinds run in parallel. The last entry is a double again, but read-only, so it
        // must get the same card as the first and be disabled.
        const QStringList names{"d", "i", "e", "b", "s", "f", "r"};
        const QStringList kinds{"ParamEditDouble", "ParamEditInt",      "ParamEditEnum",  "ParamEditBool",
                                "ParamEditString", "ParamEditBitfield", "ParamEditDouble"};
        for (int i = 0; i < names.size(); ++i) {
            QVariant card;
            QVERIFY(QMetaObject::invokeMethod(list, "addEditor", Q_RETURN_ARG(QVariant, card),
                                              Q_ARG(QVariant, names[i]), Q_ARG(QVariant, QVariant::fromValue(mConf))));
            QObject *o = card.value<QObject *>();
            // The class name of a type defined in QML carries a suffix added by the engine, so
            // just its beginning can be compared.
            QVERIFY2(o && QString::fromLatin1(o->metaObject()->className()).startsWith(kinds[i]), qPrintable(names[i]));
            QCOMPARE(o->property("enabled").toBool(), names[i] != QLatin1String("r"));
        }
        // Announced before the calls that print them, and each one must really appear, or Qt Test
        // fails the test. This is how the two reasons for making no card are checked.
        QTest::ignoreMessage(QtDebugMsg, "Parameter nope not found.");
        QTest::ignoreMessage(QtDebugMsg, "Config is null, cannot create editor");
        QVariant none;
        QVERIFY(QMetaObject::invokeMethod(list, "addEditor", Q_RETURN_ARG(QVariant, none), Q_ARG(QVariant, "nope"),
                                          Q_ARG(QVariant, QVariant::fromValue(mConf))));
        QVERIFY(QMetaObject::invokeMethod(list, "addEditor", Q_RETURN_ARG(QVariant, none), Q_ARG(QVariant, "d"),
                                          Q_ARG(QVariant, QVariant())));
        QVariant listed;
        QVERIFY(QMetaObject::invokeMethod(list, "getParamNames", Q_RETURN_ARG(QVariant, listed)));
        // The two refused requests must leave no entry behind, and the order must be the order in
        // which the editors were added.
        QCOMPARE(listed.toStringList(), names);
    }

    // Where a configuration is saved: ".xml" added unless it is there in any
    // case or the path is a content URL; an empty path writes nothing.
    void savePaths_data()
    {
        QTest::addColumn<QString>("chosen");
        QTest::addColumn<QString>("written");
        QTest::addColumn<QString>("status");
        // A path without the suffix gets ".xml" added, while "motor.XML" has to stay as it is and
        // not become "motor.XML.xml". An empty written column stands for a save that must fail.
        QTest::newRow("no suffix") << "motor"
                                   << "motor.xml"
                                   << "Mcconf Saved";
        QTest::newRow("capital suffix") << "motor.XML"
                                        << "motor.XML"
                                        << "Mcconf Saved";
        QTest::newRow("empty") << ""
                               << ""
                               << "Mcconf Save Failed";
    }
    void savePaths()
    {
        QFETCH(QString, chosen);
        QFETCH(QString, written);
        QTemporaryDir dir;
        QQuickWindow *w = window(QStringLiteral("ConfigPageMotor { objectName: \"page\"; anchors.fill: parent }"));
        QVERIFY(w);
        QSignalSpy status(kelb(), &KelbInterface::statusMessage);
        // An empty choice is passed on as it is; filePath() would turn it into the path of the
        // directory itself, and the empty case would not be tested.
        const QString path = chosen.isEmpty() ? QString() : dir.filePath(chosen);
        QVariant ok;
        QVERIFY(QMetaObject::invokeMethod(child(w, QStringLiteral("page")), "saveXmlTo", Q_RETURN_ARG(QVariant, ok),
                                          Q_ARG(QVariant, path)));
        QCOMPARE(ok.toBool(), !written.isEmpty());
        QCOMPARE(status.last().at(0).toString(), fetch<QString>("status"));
        // Lists the whole directory, so a second file under a wrong name is noticed as well as a
        // missing one.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files), written.isEmpty() ? QStringList() : QStringList{written});
        if (!written.isEmpty()) {
            QFile f(dir.filePath(written));
            QVERIFY(f.open(QIODevice::ReadOnly));
            // The root element shows that the motor configuration was written, and not just an
            // empty file created.
            QVERIFY(f.readAll().contains("<MCConfiguration>"));
        }
        // A content URL cannot be written to on the test machine, so the path rule is called
        // directly through a small object that imports the script. The URL has to come back
        // without a suffix, and the empty path has to stay empty.
        QQmlComponent js(mUi->engine());
        js.setData("import QtQml\nimport \"qrc:/mobile/ConfigFiles.js\" as F\n"
                   "QtObject { property string c: F.savePath(\"content://docs/a\"); "
                   "property string e: F.savePath(\"\") }",
                   QUrl(QStringLiteral("qrc:/mobile/made_in_test2.qml")));
        std::unique_ptr<QObject> paths(js.create());
        QVERIFY2(paths, qPrintable(js.errorString()));
        QCOMPARE(paths->property("c").toString(), QStringLiteral("content://docs/a"));
        QCOMPARE(paths->property("e").toString(), QString());
    }

    // Another group whose first subgroup has the same name rebuilds the
    // cards once, with that group's parameters.
    void groupChangeRebuildsOnce()
    {
        addParam(QStringLiteral("a"), ConfigParam::TypeDouble);
        addParam(QStringLiteral("b"), ConfigParam::TypeBool);
        addParam(QStringLiteral("c"), ConfigParam::TypeInt);
        mConf->addGroup(QStringLiteral("One"));
        mConf->addSubgroup(QStringLiteral("One"), QStringLiteral("General"));
        // Both groups begin with a subgroup called "General" but hold different parameters. A page
        // that watched the subgroup's name alone would see no change and keep the card of the
        // first group.
        mConf->addSubgroupParam(QStringLiteral("One"), QStringLiteral("General"), QStringLiteral("a"));
        mConf->addGroup(QStringLiteral("Two"));
        mConf->addSubgroup(QStringLiteral("Two"), QStringLiteral("General"));
        mConf->addSubgroup(QStringLiteral("Two"), QStringLiteral("More"));
        // An entry that starts with "::sep::" is a heading between cards and not a parameter, so
        // it must not turn up in the names below.
        mConf->addSubgroupParam(QStringLiteral("Two"), QStringLiteral("General"), QStringLiteral("::sep::Head"));
        mConf->addSubgroupParam(QStringLiteral("Two"), QStringLiteral("General"), QStringLiteral("b"));
        mConf->addSubgroupParam(QStringLiteral("Two"), QStringLiteral("More"), QStringLiteral("c"));
        QQuickWindow *w
            = window(QStringLiteral("ConfigPage { objectName: \"page\"; anchors.fill: parent; conf: testConf }"));
        QVERIFY(w);
        QObject *page = child(w, QStringLiteral("page"));
        QObject *list = child(page, QStringLiteral("paramList"));
        auto names = [list]() {
            QVariant v;
            QMetaObject::invokeMethod(list, "getParamNames", Q_RETURN_ARG(QVariant, v));
            return v.toStringList();
        };
        QCOMPARE(names(), QStringList{"a"});
        // With a single subgroup there is nothing to choose, so the selector is hidden. Group Two
        // has two and must show it.
        QVERIFY(!child(page, QStringLiteral("subgroupBox"))->property("visible").toBool());
        // The signal is declared in QML, so it has no C++ member to point to, and the string form
        // of QSignalSpy is needed.
        QSignalSpy rebuilt(page, SIGNAL(rebuilt()));
        child(page, QStringLiteral("groupBox"))->setProperty("currentIndex", 1);
        // The count is read right after the property is set: the rebuild happens inside the
        // change. Both the group and its list of subgroups change here, and that must still give
        // one rebuild and not two.
        QCOMPARE(rebuilt.count(), 1);
        QCOMPARE(names(), QStringList{"b"});
        QVERIFY(child(page, QStringLiteral("subgroupBox"))->property("visible").toBool());
        child(page, QStringLiteral("subgroupBox"))->setProperty("currentIndex", 1);
        QCOMPARE(rebuilt.count(), 2);
        QCOMPARE(names(), QStringList{"c"});
    }

    // Ts 1000 us with L 0.0001 H and R 0.05 Ohm gives kp 0.1 and ki 50, in
    // the model only.
    void currentControllerGains()
    {
        SimPeer peer;
        QVERIFY(peer.listenTcp());
        QVERIFY(connectTo(peer.tcpPort()));
        ConfigParams *mc = kelb()->mcConfig();
        // The motor parameters become known some time after the connection is up, and everything
        // below reads or writes them by name.
        QTRY_VERIFY_WITH_TIMEOUT(mc->hasParam(QStringLiteral("foc_current_kp")), 10000);
        QQuickWindow *w = window(QStringLiteral("MultiSettings { objectName: \"multi\" }"));
        QVERIFY(w);
        QObject *multi = child(w, QStringLiteral("multi"));
        // The expected gains follow from this time constant: 1000 us gives 1 / 0.001 = 1000 per
        // second, so kp is 0.0001 * 1000 = 0.1 and ki is 0.05 * 1000 = 50.
        QCOMPARE(child(multi, QStringLiteral("tsBox"))->property("realValue").toDouble(), 1000.0);
        mc->updateParamDouble(QStringLiteral("foc_motor_l"), 0.0001);
        mc->updateParamDouble(QStringLiteral("foc_motor_r"), 0.05);
        // Marks how many requests the peer had heard, so that later checks look just at what came
        // after the button.
        const int before = peer.received().size();
        click(child(multi, QStringLiteral("calcKpKiButton")));
        QVERIFY(qFuzzyCompare(mc->getParamDouble(QStringLiteral("foc_current_kp")), 0.1));
        QVERIFY(qFuzzyCompare(mc->getParamDouble(QStringLiteral("foc_current_ki")), 50.0));
        // That something was not sent can be claimed only after the peer has heard everything sent
        // so far. Without this barrier a write still on its way would go unnoticed.
        QVERIFY(linkbarrier::peerHeardAllSent(kelb(), peer));
        QVERIFY(!received(peer.received().mid(before), COMM_SET_MCCONF));
        QVariant focNames;
        QVERIFY(QMetaObject::invokeMethod(multi->property("focList").value<QObject *>(), "getParamNames",
                                          Q_RETURN_ARG(QVariant, focNames)));
        // Names and order of the parameters in the dialog's FOC list, which a caller of
        // getParamNames() receives in exactly this sequence.
        QCOMPARE(focNames.toStringList(),
                 (QStringList{"foc_f_zv", "foc_openloop_rpm", "foc_motor_r", "foc_motor_l", "foc_motor_flux_linkage",
                              "foc_current_kp", "foc_current_ki"}));
    }

    // Rows of every kind: "changed" first, each kind in its order, with the
    // restorable count in the text and on the button.
    void migrationOffer_data()
    {
        QTest::addColumn<QStringList>("kinds");
        QTest::addColumn<QStringList>("listed");
        QTest::addColumn<QString>("button");
        // The kinds go in unsorted and must come out as changed, added, dropped, retyped. A kind
        // that is not known, here "odd", is listed last under its own name and is not counted as
        // restorable.
        QTest::newRow("one of each") << QStringList{"retyped", "added", "changed", "dropped", "odd"}
                                     << QStringList{"Restored", "New: keeps default", "Removed",
                                                    "Not restored: type changed", "odd"}
                                     << "Restore 1 setting";
        // Two restorable rows switch the button from "setting" to "settings". Zero, in the next
        // row, takes the plural too.
        QTest::newRow("two changed") << QStringList{"added", "changed", "changed"}
                                     << QStringList{"Restored", "Restored", "New: keeps default"}
                                     << "Restore 2 settings";
        QTest::newRow("none changed") << QStringList{"dropped"} << QStringList{"Removed"} << "Restore 0 settings";
    }
    void migrationOffer()
    {
        QFETCH(QStringList, kinds);
        QQuickWindow *w = window(QStringLiteral("ConfigMigrationDialog { objectName: \"migration\" }"));
        QVERIFY(w);
        QVariantList rows;
        for (int i = 0; i < kinds.size(); ++i) {
            // The first row is left without a long name and an earlier value on purpose, to check
            // the replacement texts further down. The others have a long name with markup
            // characters in it.
            rows << QVariantMap{{"config", "Motor"},
                                {"name", QStringLiteral("p%1").arg(i)},
                                {"longName", i == 0 ? QString() : QStringLiteral("<b>Long %1</b>").arg(i)},
                                {"before", i == 0 ? QString() : QStringLiteral("1.00 A")},
                                {"now", "2.00 A"},
                                {"kind", kinds[i]}};
        }
        QObject *migration = child(w, QStringLiteral("migration"));
        // The rows, a flag and a time are passed. The flag true goes with the visible running note
        // checked below, and the empty time with the hidden takenAtText.
        QVERIFY(QMetaObject::invokeMethod(migration, "openWith", Q_ARG(QVariant, rows), Q_ARG(QVariant, true),
                                          Q_ARG(QVariant, QVariant())));
        QObject *dialog = child(migration, QStringLiteral("migrationDialog"));
        QTRY_VERIFY_WITH_TIMEOUT(dialog->property("opened").toBool(), 20000);
        const QVariantList shown = migration->property("rows").toList();
        QStringList outcomes;
        QQmlComponent js(mUi->engine());
        // The script's functions cannot be called from C++ directly, so a small object wraps them
        // as methods that invokeMethod() can reach.
        js.setData("import QtQml\nimport \"qrc:/mobile/MigrationRows.js\" as M\n"
                   "QtObject { function outcome(k) { return M.outcome(k) } "
                   "function line(r) { return M.valueLine(r) } function title(r) { return M.title(r) } }",
                   QUrl(QStringLiteral("qrc:/mobile/made_in_test3.qml")));
        std::unique_ptr<QObject> m(js.create());
        QVERIFY2(m, qPrintable(js.errorString()));
        // Takes the rows back from the dialog, in the order it sorted them, and turns each kind
        // into the text the script gives for it.
        for (const QVariant &row : shown) {
            QVariant o;
            QMetaObject::invokeMethod(m.get(), "outcome", Q_RETURN_ARG(QVariant, o),
                                      Q_ARG(QVariant, row.toMap().value("kind")));
            outcomes << o.toString();
        }
        QCOMPARE(outcomes, fetch<QStringList>("listed"));
        QCOMPARE(child(dialog, QStringLiteral("restoreButton"))->property("text").toString(), fetch<QString>("button"));
        // Cuts off "Restore " (8 characters), leaving for example "1 setting", so the sentence in
        // the dialog and the button are checked against the same count.
        const QString count = fetch<QString>("button").mid(8);
        QVERIFY(
            child(dialog, QStringLiteral("migrationText"))
                ->property("text")
                .toString()
                .startsWith(QStringLiteral("The controller came back from the update with %1 different").arg(count)));
        QVERIFY(child(dialog, QStringLiteral("runningNote"))->property("visible").toBool());
        QVERIFY(!child(dialog, QStringLiteral("takenAtText"))->property("visible").toBool());
        // The first row has no long name and no earlier value.
        QVariant line, title;
        QMetaObject::invokeMethod(m.get(), "line", Q_RETURN_ARG(QVariant, line), Q_ARG(QVariant, rows[0]));
        QMetaObject::invokeMethod(m.get(), "title", Q_RETURN_ARG(QVariant, title), Q_ARG(QVariant, rows[0]));
        // A missing earlier value shows as "-", and the title falls back to the parameter's name,
        // p0.
        QCOMPARE(line.toString(), QStringLiteral("Motor: -  \u2192  2.00 A"));
        QCOMPARE(title.toString(), QStringLiteral("p0"));
        if (QTest::currentDataTag() == QLatin1String("one of each")) {
            // Light comes first and dark second, each in a window of its own, this time with a
            // date passed as the time the settings were taken. One row is enough for the pictures.
            for (bool dark : {false, true}) {
                applyThemeColors(dark);
                QQuickWindow *shot = window(QStringLiteral("ConfigMigrationDialog { objectName: \"migration\" }"));
                QObject *again = child(shot, QStringLiteral("migration"));
                QMetaObject::invokeMethod(
                    again, "openWith", Q_ARG(QVariant, rows), Q_ARG(QVariant, true),
                    Q_ARG(QVariant, QVariant::fromValue(QDateTime(QDate(2026, 12, 1), QTime(9, 30)))));
                QTRY_VERIFY_WITH_TIMEOUT(child(again, QStringLiteral("migrationDialog"))->property("opened").toBool(),
                                         20000);
                saveShot(shot, QStringLiteral("config-migration"));
            }
            applyThemeColors(true);
        }
    }

    // The current check over a speed-profile card and over the offer to
    // restore after an update, in both themes: Cancel has the focus.
    void limitQuestionsInBothThemes_data()
    {
        QTest::addColumn<QString>("body");
        QTest::addColumn<QString>("question");
        QTest::addColumn<bool>("dark");
        // Each question gets a row per theme, named after both, so a failure tells which
        // combination it was.
        for (bool dark : {false, true}) {
            const char *theme = dark ? "dark" : "light";
            QTest::addRow("profile, %s", theme)
                << "ProfileDisplay { objectName: \"host\"; anchors.fill: parent; dialogParent: parent }"
                << "profileCurrentCheckQuestion" << dark;
            QTest::addRow("restore, %s", theme) << "ConfigMigrationDialog { objectName: \"host\" }"
                                                << "migrationCurrentCheckQuestion" << dark;
        }
    }
    void limitQuestionsInBothThemes()
    {
        QFETCH(QString, body);
        QFETCH(QString, question);
        QFETCH(bool, dark);
        applyThemeColors(dark);
        QQuickWindow *w = window(body);
        QVERIFY(w);
        QObject *host = child(w, QStringLiteral("host"));
        QVERIFY(host);
        // The question of the restore dialog stands over that dialog, so the dialog has to be open
        // first. The profile question needs no such preparation.
        if (question == QLatin1String("migrationCurrentCheckQuestion")) {
            const QVariantList rows{QVariantMap{{"config", "Motor"},
                                                {"name", "l_current_max"},
                                                {"longName", "Motor Current Max"},
                                                {"before", "140.00 A"},
                                                {"now", "60.00 A"},
                                                {"kind", "changed"}}};
            QVERIFY(QMetaObject::invokeMethod(host, "openWith", Q_ARG(QVariant, rows), Q_ARG(QVariant, false),
                                              Q_ARG(QVariant, QVariant())));
            QTRY_VERIFY_WITH_TIMEOUT(child(host, QStringLiteral("migrationDialog"))->property("opened").toBool(),
                                     20000);
        }
        QObject *check = child(host, question);
        QVERIFY(check);
        const QString text
            = QStringLiteral("Motor Current Max is 140 A against Absolute Maximum Current 150 A: the absolute maximum "
                             "current should be at least 1.3 times the motor current (about 1.5 times is "
                             "recommended). This can cause overcurrent faults and stop the motor when high currents "
                             "are requested. Write anyway?");
        // The question is asked directly with a fixed text, so neither a connection nor a
        // configuration with such currents is needed to see it.
        QVERIFY(QMetaObject::invokeMethod(check, "ask", Q_ARG(QVariant, text), Q_ARG(QVariant, QVariant())));
        QTRY_VERIFY_WITH_TIMEOUT(check->property("opened").toBool(), 20000);
        QObject *cancel = dialogButton(check, QStringLiteral("Cancel"));
        QVERIFY(cancel);
        // With the focus on Cancel, a stray Enter does not write anything.
        QTRY_VERIFY_WITH_TIMEOUT(cancel->property("activeFocus").toBool(), 20000);
        // Takes the part before "CurrentCheck" as the picture's name:
        // "profileCurrentCheckQuestion" becomes "profile-current-check".
        saveShot(w, question.left(question.indexOf(QLatin1String("CurrentCheck"))) + QStringLiteral("-current-check"));
        click(cancel);
        QTRY_VERIFY_WITH_TIMEOUT(!check->property("visible").toBool(), 20000);
        applyThemeColors(true);
    }

    // Measuring the offsets asks first, sends "foc_dc_cal" and reads the
    // motor configuration again after the wait; without a link it says so.
    void measureFocOffsets()
    {
        QQuickWindow *w = window(QStringLiteral("ConfigPageMotor { objectName: \"page\"; anchors.fill: parent }"));
        QVERIFY(w);
        QObject *page = child(w, QStringLiteral("page"));
        // Pins the page's normal wait of five seconds; the test shortens it further down so that
        // it need not wait that long.
        QCOMPARE(page->property("offsetReadDelay").toInt(), 5000);
        QSignalSpy dialogs(kelb(), &KelbInterface::messageDialog);
        QVERIFY(QMetaObject::invokeMethod(page, "measureFocOffsets"));
        // Without a link the refusal must come at once, inside the call, and instead of the
        // question.
        QCOMPARE(dialogs.count(), 1);
        QCOMPARE(dialogs[0].mid(0, 2), (QVariantList{"Measure FOC Offsets", "Not Connected"}));

        SimPeer peer;
        QVERIFY(peer.listenTcp());
        QVERIFY(connectTo(peer.tcpPort()));
        QTRY_VERIFY_WITH_TIMEOUT(kelb()->mcConfig()->hasParam(QStringLiteral("l_current_max")), 10000);
        // The shell has both configurations and asks for neither again: a
        // read after the measurement is the page's own.
        QObject *shell = mUi->engine()->rootObjects().first();
        QTRY_VERIFY_WITH_TIMEOUT(shell->property("mcConfRx").toBool() && shell->property("appConfRx").toBool(), 20000);
        // Requests made while connecting have to be heard before the counting starts, or a late
        // one could pass for the read after the measurement.
        QVERIFY(linkbarrier::peerHeardAllSent(kelb(), peer));
        page->setProperty("offsetReadDelay", 400);
        QObject *ask = child(page, QStringLiteral("offsetsDialog"));
        QVERIFY(QMetaObject::invokeMethod(page, "measureFocOffsets"));
        QTRY_VERIFY_WITH_TIMEOUT(ask->property("opened").toBool(), 20000);
        const int before = peer.received().size();
        QVERIFY(QMetaObject::invokeMethod(ask, "accept"));
        int terminalAt = -1;
        // terminalAt counts from before, as the list passed in is already cut there. Dropping the
        // first byte, the id, leaves the command text.
        QTRY_VERIFY_WITH_TIMEOUT(received(peer.received().mid(before), COMM_SEND_TERMINAL_CMD, &terminalAt), 20000);
        QCOMPARE(peer.received().mid(before).at(terminalAt).mid(1), QByteArray("foc_dc_cal"));
        int readAt = -1;
        // The search starts behind the terminal command, so an earlier read does not count: with
        // before 40 and terminalAt 2 it begins at request 43.
        QTRY_VERIFY_WITH_TIMEOUT(received(peer.received().mid(before + terminalAt + 1), COMM_GET_MCCONF, &readAt),
                                 20000);
    }

    // Edit a card, Write, read the defaults, Read: the card shows what was
    // written. A write the board truncates names the parameters.
    void writeReadRoundTrip()
    {
        SimPeer peer;
        QVERIFY(peer.listenTcp());
        QVERIFY(connectTo(peer.tcpPort()));
        ConfigParams *mc = kelb()->mcConfig();
        QTRY_VERIFY_WITH_TIMEOUT(mc->hasParam(QStringLiteral("l_current_max")), 10000);
        QQuickWindow *w = motorPageWindow();
        QVERIFY(w);
        QObject *page = child(w, QStringLiteral("page"));
        QObject *box = child(child(w, QStringLiteral("card")), QStringLiteral("valueBox"));
        const double defaultValue = mc->getParamDouble(QStringLiteral("l_current_max"));
        // The value must differ from the default, otherwise the last comparison would also hold if
        // the write had been lost.
        const double written = defaultValue == 42.5 ? 37.5 : 42.5;
        typeInto(w, box, QString::number(written));
        QTRY_COMPARE_WITH_TIMEOUT(mc->getParamDouble(QStringLiteral("l_current_max")), written, 20000);

        QSignalSpy acks(kelb()->commands(), &Commands::ackReceived);
        click(child(page, QStringLiteral("writeButton")));
        QTRY_VERIFY_WITH_TIMEOUT(!acks.isEmpty(), 20000);
        QSignalSpy updates(mc, &ConfigParams::updated);
        // Reading the defaults replaces the typed value in the model and in the card. The Read
        // that follows can then show the written value only if the board really kept it.
        kelb()->commands()->getMcconfDefault();
        QTRY_VERIFY_WITH_TIMEOUT(!updates.isEmpty(), 20000);
        QCOMPARE(box->property("realValue").toDouble(), defaultValue);
        // Cleared so that the wait below needs a new update and is not satisfied by the one the
        // defaults brought.
        updates.clear();
        click(child(page, QStringLiteral("readButton")));
        QTRY_VERIFY_WITH_TIMEOUT(!updates.isEmpty(), 20000);
        QCOMPARE(box->property("realValue").toDouble(), written);

        QSignalSpy dialogs(kelb(), &KelbInterface::messageDialog);
        // The signal is emitted by hand with one parameter name, which runs the reporting of the
        // pages without a board that really truncates.
        emit kelb()->commands()->mcConfigCheckResult({QStringLiteral("l_current_max")});
        // Every motor page made by now says it alike (the shell's loads in
        // the background), once the turn that reported it has ended.
        QTRY_VERIFY_WITH_TIMEOUT(!dialogs.isEmpty(), 20000);
        windowsettle::laterTurns();
        for (const QList<QVariant> &d : std::as_const(dialogs)) {
            QCOMPARE(d, dialogs[0]);
        }
        QCOMPARE(dialogs[0].at(0).toString(), QStringLiteral("Parameters truncated"));
        QVERIFY(dialogs[0].at(1).toString().startsWith(QStringLiteral("The following parameters were truncated")));
        // The message lists the parameter by its long name, as the cards do, and not by the key
        // given in the signal.
        QVERIFY(dialogs[0].at(1).toString().endsWith(QStringLiteral("again:\n")
                                                     + mc->getLongName(QStringLiteral("l_current_max"))));
        QCOMPARE(dialogs[0].at(2).toBool(), false);

        for (bool dark : {false, true}) {
            applyThemeColors(dark);
            // The shots of the motor and the application page are taken in both themes while the
            // board is still connected, so they show cards with values.
            for (const QString &kind : {QStringLiteral("Motor"), QStringLiteral("App")}) {
                QQuickWindow *shot = window(QStringLiteral("ConfigPage%1 { anchors.fill: parent }").arg(kind));
                QVERIFY(shot);
                saveShot(shot, QStringLiteral("config-") + kind.toLower());
            }
        }
        applyThemeColors(true);
    }

    // A board that answers reads but swallows the write: the read after
    // the write names what it did not take and leaves the typed value in
    // the card and the model, to be written again.
    void writeNotTakenKeepsTheEdit()
    {
        SimPeer peer;
        // An empty list of replies for this request: the peer takes the write and answers nothing
        // to it, while its other requests are served as usual.
        peer.addScript(QByteArray(1, char(COMM_SET_MCCONF)), {});
        QVERIFY(peer.listenTcp());
        QVERIFY(connectTo(peer.tcpPort()));
        ConfigParams *mc = kelb()->mcConfig();
        // A complete read first, so that held is the board's own value and no later answer
        // overwrites what is typed.
        QVERIFY(SignalWait::wait(mc, &ConfigParams::updated, 10000, []() { kelb()->commands()->getMcconf(); }));
        QQuickWindow *w = motorPageWindow();
        QVERIFY(w);
        QObject *page = child(w, QStringLiteral("page"));
        QObject *box = child(child(w, QStringLiteral("card")), QStringLiteral("valueBox"));
        const double held = mc->getParamDouble(QStringLiteral("l_current_max"));
        // Chosen to differ from what the board holds; with equal values the read after the write
        // would find nothing to report.
        const double typed = held == 42.5 ? 37.5 : 42.5;
        typeInto(w, box, QString::number(typed));
        QTRY_COMPARE_WITH_TIMEOUT(mc->getParamDouble(QStringLiteral("l_current_max")), typed, 20000);

        QSignalSpy dialogs(kelb(), &KelbInterface::messageDialog);
        QSignalSpy unconfirmed(kelb()->commands(), &Commands::mcConfigWriteUnconfirmed);
        click(child(page, QStringLiteral("writeButton")));
        // Exactly one unconfirmed write is expected. The model and the card are compared after
        // further turns of the event loop, when the page has had time to react to the board's
        // older values.
        QTRY_COMPARE_WITH_TIMEOUT(unconfirmed.count(), 1, 20000);
        QTRY_VERIFY_WITH_TIMEOUT(!dialogs.isEmpty(), 20000);
        windowsettle::laterTurns();
        QCOMPARE(mc->getParamDouble(QStringLiteral("l_current_max")), typed);
        QCOMPARE(box->property("realValue").toDouble(), typed);
        QVERIFY(!dialogs.isEmpty());
        QCOMPARE(dialogs.last().at(0).toString(), QStringLiteral("Parameters truncated"));
        // The box says the write was not taken, then what the board holds
        // otherwise, in the words it always uses.
        const QString text = dialogs.last().at(1).toString();
        QVERIFY2(text.startsWith(QStringLiteral("The controller did not confirm the write: it answered, and still "
                                                "holds its earlier values.")),
                 qPrintable(text));
        QVERIFY(text.contains(QStringLiteral("\n\nThe following parameters were truncated or not updated.")));
        QVERIFY(text.endsWith(QStringLiteral("again:\n") + mc->getLongName(QStringLiteral("l_current_max"))));
    }

    // Write says what became of it once the read after it came back:
    // written, answered without confirming, or not answered at all.
    void writeSaysWhatBecameOfIt_data()
    {
        QTest::addColumn<QString>("board");
        QTest::addColumn<QString>("said");
        QTest::addColumn<bool>("good");
        // The board column picks how the peer behaves, and the good flag is the second argument
        // expected with the status message.
        QTest::newRow("written") << "answers"
                                 << "Motor configuration written." << true;
        QTest::newRow("not confirmed") << "swallows the write"
                                       << "The controller did not confirm the write: it answered, and still holds "
                                          "its earlier values."
                                       << false;
        QTest::newRow("no answer") << "quiet"
                                   << "The controller did not answer the write; check the link and try again." << false;
    }
    void writeSaysWhatBecameOfIt()
    {
        QFETCH(QString, board);
        QFETCH(QString, said);
        QFETCH(bool, good);
        SimPeer peer;
        if (board == QLatin1String("swallows the write")) {
            peer.addScript(QByteArray(1, char(COMM_SET_MCCONF)), {});
        }
        QVERIFY(peer.listenTcp());
        QVERIFY(connectTo(peer.tcpPort()));
        ConfigParams *mc = kelb()->mcConfig();
        QVERIFY(SignalWait::wait(mc, &ConfigParams::updated, 10000, []() { kelb()->commands()->getMcconf(); }));
        QQuickWindow *w = motorPageWindow();
        QVERIFY(w);
        QObject *page = child(w, QStringLiteral("page"));
        // Pairs with the 2000 ms for which the quiet board holds its replies: the page gives up
        // after 800, and the answer arrives later, within the test, to show that it no longer
        // changes the note.
        page->setProperty("writeWaitMs", 800);
        QSignalSpy status(kelb(), &KelbInterface::statusMessage);
        QSignalSpy checked(kelb()->commands(), &Commands::mcConfigCheckResult);
        if (board == QLatin1String("quiet")) {
            peer.holdReplies(2000);
        }
        click(child(page, QStringLiteral("writeButton")));
        // Read right after the click, so the progress text must be set by the click itself and not
        // with the first answer.
        QCOMPARE(page->property("writeNote").toString(), QStringLiteral("Writing the motor configuration\u2026"));
        QTRY_COMPARE_WITH_TIMEOUT(page->property("writeNote").toString(), said, 20000);
        // Other status messages may arrive in between, so the text and its flag are looked for
        // among all of them. They have to match in the same message.
        const auto saidGood = [&]() {
            return std::any_of(status.cbegin(), status.cend(), [&](const QList<QVariant> &a) {
                return a.at(0).toString() == said && a.at(1).toBool() == good;
            });
        };
        QVERIFY(saidGood());
        // What a late answer brings says nothing more: the read after the
        // write has come back, and the turns the page answers it in have run.
        QTRY_VERIFY_WITH_TIMEOUT(!checked.isEmpty(), 20000);
        windowsettle::laterTurns();
        QCOMPARE(page->property("writeNote").toString(), said);
    }

    // Write asks the current check before anything is sent, with the
    // fields named as the cards name them and Cancel holding the focus:
    // Cancel sends nothing, Yes writes.
    void writeChecksCurrentsFirst_data()
    {
        // Both rows go through the same question and differ just in the button pressed at the end.
        QTest::addColumn<bool>("yes");
        QTest::newRow("cancelled") << false;
        QTest::newRow("written anyway") << true;
    }
    void writeChecksCurrentsFirst()
    {
        QFETCH(bool, yes);
        SimPeer peer;
        QVERIFY(peer.listenTcp());
        QVERIFY(connectTo(peer.tcpPort()));
        ConfigParams *mc = kelb()->mcConfig();
        QVERIFY(SignalWait::wait(mc, &ConfigParams::updated, 10000, []() { kelb()->commands()->getMcconf(); }));
        QQuickWindow *w = window(QStringLiteral("ConfigPageMotor { objectName: \"page\"; anchors.fill: parent }"));
        QVERIFY(w);
        QObject *page = child(w, QStringLiteral("page"));
        // The pair is chosen to trigger the question: 1.3 times 140 A would be 182 A, more than
        // the absolute maximum of 150 A.
        mc->updateParamDouble(QStringLiteral("l_abs_current_max"), 150.0, page);
        mc->updateParamDouble(QStringLiteral("l_current_max"), 140.0, page);
        const int before = peer.received().size();
        click(child(page, QStringLiteral("writeButton")));
        QObject *question = child(page, QStringLiteral("currentCheckQuestion"));
        QVERIFY(question);
        QTRY_VERIFY_WITH_TIMEOUT(question->property("opened").toBool(), 20000);
        QCOMPARE(question->property("title").toString(), QStringLiteral("Current Checks"));
        QVERIFY2(question->property("text").toString().startsWith(
                     QStringLiteral("Motor Current Max is 140 A against Absolute Maximum Current 150 A")),
                 qPrintable(question->property("text").toString()));
        QObject *cancel = dialogButton(question, QStringLiteral("Cancel"));
        QObject *yesButton = dialogButton(question, QStringLiteral("Yes"));
        QVERIFY(cancel && yesButton);
        QTRY_VERIFY_WITH_TIMEOUT(cancel->property("activeFocus").toBool(), 20000);
        // Everything sent so far has been heard, so the missing write shows that the question
        // holds it back and not that it is late.
        QVERIFY(linkbarrier::peerHeardAllSent(kelb(), peer));
        QVERIFY(!received(peer.received().mid(before), COMM_SET_MCCONF));
        saveShot(w, yes ? QStringLiteral("current-check") : QStringLiteral("current-check-cancel"));
        QSignalSpy dialogs(kelb(), &KelbInterface::messageDialog);
        QSignalSpy checked(kelb()->commands(), &Commands::mcConfigCheckResult);
        click(yes ? yesButton : cancel);
        QTRY_VERIFY_WITH_TIMEOUT(!question->property("visible").toBool(), 20000);
        if (yes) {
            QTRY_VERIFY_WITH_TIMEOUT(received(peer.received().mid(before), COMM_SET_MCCONF), 20000);
            // The question was the current check: the write does not tell
            // it a second time, by the time the read after it has come back.
            QTRY_VERIFY_WITH_TIMEOUT(!checked.isEmpty(), 20000);
            windowsettle::laterTurns();
            for (const QList<QVariant> &d : std::as_const(dialogs)) {
                // Other dialogs are allowed here; value(1) gives an invalid variant and so an
                // empty text where a message has no second argument.
                QVERIFY2(!d.value(1).toString().contains(QLatin1String("Current Checks")),
                         qPrintable(d.value(1).toString()));
            }
        } else {
            // The barrier is needed again after Cancel, because the click could have sent
            // something since the first one.
            QVERIFY(linkbarrier::peerHeardAllSent(kelb(), peer));
            QVERIFY(!received(peer.received().mid(before), COMM_SET_MCCONF));
        }
    }

    // The dialog that writes limits to every controller asks the current
    // check first when what it writes holds a current; Yes writes them.
    void multiSettingsChecksCurrentsFirst()
    {
        SimCanBus bus;
        bus.addNode(5);
        QVERIFY(bus.listen());
        QVERIFY(connectTo(bus.port()));
        ConfigParams *mc = kelb()->mcConfig();
        QVERIFY(SignalWait::wait(mc, &ConfigParams::updated, 10000, []() { kelb()->commands()->getMcconf(); }));
        QQuickWindow *w = window(QStringLiteral("MultiSettings { objectName: \"multi\" }"));
        QVERIFY(w);
        QObject *multi = child(w, QStringLiteral("multi"));
        QVERIFY(QMetaObject::invokeMethod(multi, "openDialog"));
        // The scan of the bus has to be finished before writing, because it finds the controllers
        // that the write is meant for.
        QTRY_COMPARE_WITH_TIMEOUT(multi->property("scansDone").toInt(), 1, 15000);
        mc->updateParamDouble(QStringLiteral("l_abs_current_max"), 150.0, multi);
        mc->updateParamDouble(QStringLiteral("l_current_max"), 200.0, multi);
        // Adds up the writes heard by node -1 and by node 5, so one that reaches either of them
        // too early is noticed.
        const auto writes = [&bus]() {
            return bus.node(-1).receivedCount(COMM_SET_MCCONF) + bus.node(5).receivedCount(COMM_SET_MCCONF);
        };
        const int before = writes();
        // writeAll() asks its argument for the parameter names and is given an object with just
        // that function. This picks the two current limits without going through the dialog's own
        // lists.
        QQmlExpression limits(qmlContext(multi), multi,
                              QStringLiteral("writeAll({ getParamNames: function() { return [\"l_current_max\", "
                                             "\"l_abs_current_max\"] } })"));
        limits.evaluate();
        QVERIFY2(!limits.hasError(), qPrintable(limits.error().toString()));
        QObject *question = child(multi, QStringLiteral("currentCheckQuestion"));
        QTRY_VERIFY_WITH_TIMEOUT(question->property("opened").toBool(), 20000);
        QVERIFY(question->property("text").toString().startsWith(
            QStringLiteral("Motor Current Max is 200 A against Absolute Maximum Current 150 A")));
        // Works like the barrier for a single peer, but counts the alive messages at both nodes,
        // since a message may end at either of them.
        QVERIFY(linkbarrier::boardHeardAllSent(kelb(), [&bus]() {
            return bus.node(-1).receivedCount(COMM_SEND_ALIVE) + bus.node(5).receivedCount(COMM_SEND_ALIVE);
        }));
        QCOMPARE(writes(), before);
        click(dialogButton(question, QStringLiteral("Yes")));
        QTRY_VERIFY_WITH_TIMEOUT(writes() > before, 10000);
    }

    // Through a battery board the dialog forwards to the first motor
    // controller on the bus; with none the forwarding stays; closing puts
    // back what was there.
    void multiSettingsForwarding_data()
    {
        QTest::addColumn<QList<int>>("motorNodes");
        QTest::addColumn<int>("forwardedAtStart");
        QTest::addColumn<int>("forwardedTo");
        // The controller found first, 5, wins over 9. The value -1 stands for no forwarding, both
        // before the dialog opens and after its scan.
        QTest::newRow("two controllers") << QList<int>{5, 9} << -1 << 5;
        QTest::newRow("none") << QList<int>{} << -1 << -1;
        QTest::newRow("none, forwarding on") << QList<int>{} << 3 << 3;
    }
    void multiSettingsForwarding()
    {
        QFETCH(QList<int>, motorNodes);
        QFETCH(int, forwardedAtStart);
        QFETCH(int, forwardedTo);
        // The board on the link is a battery board, and node 3 is another one. Neither may be
        // offered as a motor controller, so canDevs has to be as long as motorNodes.
        SimCanBus bus(HW_TYPE_KELB_BMS);
        bus.addNode(3, HW_TYPE_KELB_BMS);
        for (int id : motorNodes) {
            bus.addNode(id);
        }
        QVERIFY(bus.listen());
        QVERIFY(connectTo(bus.port()));
        Commands *commands = kelb()->commands();
        // Set before the dialog is opened, because what is in force at that moment is what closing
        // has to restore.
        if (forwardedAtStart >= 0) {
            commands->setSendCan(true, forwardedAtStart);
        }
        QQuickWindow *w = window(QStringLiteral("MultiSettings { objectName: \"multi\" }"));
        QVERIFY(w);
        QObject *multi = child(w, QStringLiteral("multi"));
        QVERIFY(QMetaObject::invokeMethod(multi, "openDialog"));
        QObject *dialog = child(multi, QStringLiteral("multiSettingsDialog"));
        QTRY_VERIFY_WITH_TIMEOUT(dialog->property("opened").toBool(), 20000);
        QTRY_COMPARE_WITH_TIMEOUT(multi->property("scansDone").toInt(), 1, 15000);
        QCOMPARE(multi->property("canDevs").toList().size(), motorNodes.size());
        QTRY_COMPARE_WITH_TIMEOUT(commands->getSendCan(), forwardedTo >= 0, 15000);
        if (forwardedTo >= 0) {
            QCOMPARE(commands->getCanSendId(), forwardedTo);
        }
        if (!motorNodes.isEmpty()) {
            // Other requests (the network status the start page polls) may reach
            // the node too: look for the settings request among them. A read
            // the dialog started may still be under way, and a second one is
            // held back until it ends: ask again until one goes out.
            SimCanBus::Node &node = bus.node(forwardedTo);
            // Emptied so that just requests from here on count, not a read that the dialog started
            // when it opened.
            node.received.clear();
            // The comma expression sends the request on each poll and then looks at the count, so
            // asking again and checking are one step.
            QTRY_VERIFY_WITH_TIMEOUT((commands->getMcconf(), node.receivedCount(COMM_GET_MCCONF) > 0), 15000);
            if (QTest::currentDataTag() == QLatin1String("two controllers")) {
                for (bool dark : {false, true}) {
                    applyThemeColors(dark);
                    QQuickWindow *shot = window(QStringLiteral("MultiSettings { objectName: \"multi\" }"));
                    QObject *m = child(shot, QStringLiteral("multi"));
                    QMetaObject::invokeMethod(child(m, QStringLiteral("multiSettingsDialog")), "open");
                    QTRY_VERIFY_WITH_TIMEOUT(
                        child(m, QStringLiteral("multiSettingsDialog"))->property("opened").toBool(), 20000);
                    saveShot(shot, QStringLiteral("multi-settings"));
                    QMetaObject::invokeMethod(child(m, QStringLiteral("multiSettingsDialog")), "close");
                }
                applyThemeColors(true);
            }
        }
        QVERIFY(QMetaObject::invokeMethod(dialog, "close"));
        QTRY_VERIFY_WITH_TIMEOUT(!dialog->property("visible").toBool(), 20000);
        // Read as soon as the dialog is gone: closing must have put the forwarding back by then.
        // In the row with two controllers that means switched off again, and in the last row still
        // on to node 3.
        QCOMPARE(commands->getSendCan(), forwardedAtStart >= 0);
        if (forwardedAtStart >= 0) {
            QCOMPARE(commands->getCanSendId(), forwardedAtStart);
        }
    }
};

QTEST_MAIN(TestMobileConfig)
#include "tst_mobileconfig.moc"
