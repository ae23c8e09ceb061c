#include "commands.h"
#include "configparams.h"
#include "pagemotor.h"
#include "pagerig.h"
#include "paramtable.h"
#include "signalwait.h"

#include <QtTest/QtTest>
#include <QtWidgets/QDoubleSpinBox>
#include <QtWidgets/QPushButton>

namespace {

// The editor row of a parameter on any table of the page.
QWidget *editorOf(QWidget &page, ConfigParams *mc, const QString &name)
{
    const QString longName = mc->getLongName(name);
    for (ParamTable *t : page.findChildren<ParamTable *>()) {
        for (int r = 0; r < t->rowCount(); ++r) {
            if (t->item(r, 0) && t->item(r, 0)->text() == longName) {
                return t->cellWidget(r, 1);
            }
        }
    }
    return nullptr;
}

QDoubleSpinBox *boxOf(QWidget *editor)
{
    return editor->findChild<QDoubleSpinBox *>(QStringLiteral("doubleBox"));
}

}

// Editors on a page against the simulated controller: what an editor writes
// reaches the controller and comes back, and a read button reads one value.
class TestConfigRoundTrip : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<QTemporaryDir> mStore;

private slots:
    void init() { mStore = kelbtest::freshSettings(); }

    void editWriteReadBack()
    {
        PageRig rig;
        QVERIFY(rig.start());
        BoardSession *k = rig.kelb.get();
        ConfigParams *mc = k->mcConfig();
        PageMotor page;
        page.setKelb(k);

        const QString a = QStringLiteral("l_current_max");
        const QString b = QStringLiteral("l_in_current_max");
        QWidget *editorA = editorOf(page, mc, a);
        QWidget *editorB = editorOf(page, mc, b);
        QVERIFY(editorA && editorB);

        // Written through the editor and sent to the controller.
        boxOf(editorA)->setValue(42.5);
        QCOMPARE(mc->getParamDouble(a), 42.5);
        k->commands()->setMcconf(false);

        // Something else changes the model; the controller's copy comes back.
        mc->updateParamDouble(a, 10.0);
        QCOMPARE(boxOf(editorA)->value(), 10.0);
        QVERIFY(SignalWait::wait(mc, &ConfigParams::updated, 5000, [k] { k->commands()->getMcconf(); }));
        QCOMPARE(mc->getParamDouble(a), 42.5);
        QCOMPARE(boxOf(editorA)->value(), 42.5);

        // Local edits on both; the read button of one reads only its own.
        const double bOnBoard = mc->getParamDouble(b);
        boxOf(editorA)->setValue(20.0);
        boxOf(editorB)->setValue(bOnBoard + 5.0);
        QVERIFY(SignalWait::wait(mc, &ConfigParams::updated, 5000, [editorA] {
            editorA->findChild<QPushButton *>(QStringLiteral("readButton"))->click();
        }));
        QCOMPARE(mc->getParamDouble(a), 42.5);
        QCOMPARE(boxOf(editorA)->value(), 42.5);
        QCOMPARE(mc->getParamDouble(b), bOnBoard + 5.0);
        QCOMPARE(boxOf(editorB)->value(), bOnBoard + 5.0);
        QCOMPARE(mc->getUpdateOnly(), QString());
    }
};

QTEST_MAIN(TestConfigRoundTrip)
#include "tst_configroundtrip.moc"
