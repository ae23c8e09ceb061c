#include "configparams.h"
#include "connectiondefinitions.h"
#include "kelbtestenv.h"
#include "mrichtextedit.h"
#include "pagemotorinfo.h"
#include "testsession.h"

#include <QtTest/QtTest>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QTextEdit>

namespace {

const QString kDescription = QStringLiteral("motor_description");
const QString kQuality = QStringLiteral("motor_quality_description");

QTextEdit *textArea(QWidget &page, const char *editor)
{
    return page.findChild<MRichTextEdit *>(QString::fromLatin1(editor))->f_textedit;
}

}

// The two documents of the motor information page and the configuration
// files they are kept in; files live in a temporary folder.
class TestPageMotorInfo : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<QTemporaryDir> mStore;
    std::unique_ptr<BoardSession> mKelb;

private slots:
    void init()
    {
        mStore = kelbtest::freshSettings();
        mKelb = testsession::make();
        QVERIFY(ConnectionDefinitions::loadFw(mKelb.get(), 7, 1));
    }

    void cleanup() { mKelb.reset(); }

    void withoutInterfaceNothingHappens()
    {
        PageMotorInfo page;
        page.setKelb(nullptr);
        page.reloadParams();
        page.findChild<QPushButton *>(QStringLiteral("descriptionHelpButton"))->click();
        QVERIFY(textArea(page, "descriptionEdit")->toPlainText().isEmpty());
        mKelb->mcConfig()->updateParamString(kDescription, QStringLiteral("<p>not seen</p>"));
        QVERIFY(textArea(page, "descriptionEdit")->toPlainText().isEmpty());
    }

    void savingWritesTheEditedDocuments()
    {
        ConfigParams *mc = mKelb->mcConfig();
        PageMotorInfo page;
        page.setKelb(mKelb.get());
        QTextEdit *description = textArea(page, "descriptionEdit");
        description->setHtml(QStringLiteral("<p>Outrunner, <b>hand wound</b></p>"));
        description->moveCursor(QTextCursor::End);
        QTest::keyClicks(description, QStringLiteral(" 14 poles"));
        // Typing alone does not reach the model.
        QVERIFY(!mc->getParamQString(kDescription).contains(QStringLiteral("14 poles")));

        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("motor.xml"));
        QVERIFY(mc->saveXml(file, QStringLiteral("MCConfiguration")));
        // The page's own update did not reload the editor: its history stays.
        QVERIFY(description->document()->isUndoAvailable());
        QCOMPARE(description->textCursor().position(), description->document()->characterCount() - 1);

        ConfigParams loaded;
        loaded = *mc;
        loaded.updateParamString(kDescription, QString());
        QVERIFY(loaded.loadXml(file, QStringLiteral("MCConfiguration")));
        QCOMPARE(loaded.getParamQString(kDescription), description->toHtml());
        QVERIFY(loaded.getParamQString(kDescription).contains(QStringLiteral("hand wound")));
        QVERIFY(loaded.getParamQString(kDescription).contains(QStringLiteral("14 poles")));
    }

    void outsideChangesReplaceTheDocuments()
    {
        ConfigParams *mc = mKelb->mcConfig();
        PageMotorInfo page;
        page.setKelb(mKelb.get());

        // A file with another quality text replaces the quality document.
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("other.xml"));
        ConfigParams other;
        other = *mc;
        other.updateParamString(kQuality, QStringLiteral("<p>Bearings worn</p>"));
        QVERIFY(other.saveXml(file, QStringLiteral("MCConfiguration")));
        textArea(page, "qualityEdit")->setPlainText(QStringLiteral("unsaved"));
        QVERIFY(mc->loadXml(file, QStringLiteral("MCConfiguration")));
        QCOMPARE(textArea(page, "qualityEdit")->toPlainText(), QStringLiteral("Bearings worn"));

        // Names are compared exactly.
        emit mc->paramChangedQString(nullptr, QStringLiteral("MOTOR_DESCRIPTION"), QStringLiteral("<p>caps</p>"));
        emit mc->paramChangedQString(nullptr, QStringLiteral("Motor_description"), QStringLiteral("<p>caps</p>"));
        QVERIFY(textArea(page, "descriptionEdit")->toPlainText().isEmpty());

        // New definitions bring the model's texts back, dropping edits.
        mc->updateParamString(kDescription, QStringLiteral("<p>from model</p>"));
        textArea(page, "descriptionEdit")->setPlainText(QStringLiteral("typed"));
        page.reloadParams();
        QCOMPARE(textArea(page, "descriptionEdit")->toPlainText(), QStringLiteral("from model"));
        QCOMPARE(textArea(page, "qualityEdit")->toPlainText(), QStringLiteral("Bearings worn"));
    }
};

QTEST_MAIN(TestPageMotorInfo)
#include "tst_pagemotorinfo.moc"
