#include "../pages/pagetheme.h"
#include "aspectimglabel.h"
#include "configparam.h"
#include "configparams.h"
#include "definitionsets.h"
#include "kelbtestenv.h"
#include "ktextbrowser.h"
#include "settle.h"
#include "startupacceptpage.h"
#include "startupwizard.h"
#include "testsession.h"
#include "themecolors.h"

#include <QtCore/QDir>
#include <QtCore/QSettings>
#include <QtTest/QtTest>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QApplication>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QScrollBar>

#include <memory>

// The introduction with the shipped info texts, offscreen.
class TestStartupWizard : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<QTemporaryDir> mStore;
    std::unique_ptr<BoardSession> mKelb;

    static bool introDone() { return QSettings().value(QStringLiteral("intro_done")).toBool(); }
    static bool nextEnabled(QWizard &w) { return w.button(QWizard::NextButton)->isEnabled(); }

    // Scrolls the page's text to its end and accepts it.
    static void readAndAccept(StartupAcceptPage *page)
    {
        QScrollBar *bar = page->browser()->verticalScrollBar();
        bar->setValue(bar->maximum());
        page->acceptBox()->setChecked(true);
    }

private slots:
    void init()
    {
        mStore = kelbtest::freshSettings();
        mKelb = testsession::make();
    }

    void cleanup() { mKelb.reset(); }

    // Shown before any board has been read: the tool's own texts.
    void shippedTexts()
    {
        QVERIFY(mKelb->infoConfig()->getParamOrder().isEmpty());
        StartupWizard w(mKelb.get());
        QCOMPARE(w.windowTitle(), QStringLiteral("Fernwick Tool Introduction"));
        QCOMPARE(w.size(), QSize(800, 450));
        QCOMPARE(w.wizardStyle(), QWizard::ModernStyle);
        QVERIFY(!w.pixmap(QWizard::LogoPixmap).isNull());
        const QStringList titles{"Welcome to Fernwick Tool", "Usage", "Warranty", "Conclusion"};
        const QStringList subtitles{"", "Important usage information", "LIMITED WARRANTY STATEMENT", ""};
        const QList<int> next{1, 2, 3, -1};
        for (int id = 0; id < 4; ++id) {
            QCOMPARE(w.page(id)->title(), titles.at(id));
            QCOMPARE(w.page(id)->subTitle(), subtitles.at(id));
            QCOMPARE(w.page(id)->nextId(), next.at(id));
            auto *browser = w.page(id)->findChild<KTextBrowser *>();
            QVERIFY(browser->toPlainText().size() > 20);
            // The greeting and the close sit on the page; the texts to accept
            // keep their frame.
            QCOMPARE(browser->frameStyle() != 0, id == 1 || id == 2);
        }
    }

    // A missing entry says so and still lets the user go on by the scroll rule.
    void missingText()
    {
        // The connection's own definitions, as once a board has been read.
        QVERIFY(DefinitionSets::loadLatest(mKelb->mcConfig(), mKelb->appConfig(), mKelb->infoConfig()));
        const QStringList keys{"wizard_startup_intro", "wizard_startup_usage"};
        for (const QString &k : keys) {
            QVERIFY(mKelb->infoConfig()->getParam(k));
            mKelb->infoConfig()->deleteParam(k);
        }
        StartupWizard w(mKelb.get());
        QCOMPARE(w.page(0)->title(), QStringLiteral("Text not found."));
        QCOMPARE(w.page(1)->title(), QStringLiteral("Text not found."));
        QCOMPARE(w.page(1)->subTitle(), QStringLiteral("Text not found"));
        QCOMPARE(w.page(1)->findChild<KTextBrowser *>()->toPlainText(), QStringLiteral("Text not found."));
        QCOMPARE(w.page(2)->title(), QStringLiteral("Warranty"));
        w.show();
        w.next();
        QCOMPARE(w.currentId(), 1);
        QTRY_VERIFY(static_cast<StartupAcceptPage *>(w.page(1))->acceptBox()->isEnabled());
    }

    // The accept box is enabled only at the scroll bar's maximum; leaving
    // the end takes the acceptance back, and Next with it.
    void acceptOnlyAtTheEnd()
    {
        StartupWizard w(mKelb.get());
        w.resize(800, 300);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        w.next();
        auto *page = static_cast<StartupAcceptPage *>(w.currentPage());
        QScrollBar *bar = page->browser()->verticalScrollBar();
        QTRY_VERIFY(bar->maximum() > 0);
        QVERIFY(!page->acceptBox()->isEnabled());
        QVERIFY(!nextEnabled(w));

        bar->setValue(bar->maximum());
        QVERIFY(page->acceptBox()->isEnabled());
        QVERIFY(!nextEnabled(w));
        page->acceptBox()->setChecked(true);
        QVERIFY(nextEnabled(w));

        bar->triggerAction(QAbstractSlider::SliderSingleStepSub);
        QVERIFY(!page->acceptBox()->isChecked());
        QVERIFY(!page->acceptBox()->isEnabled());
        QVERIFY(!nextEnabled(w));

        // A window tall enough for the whole text needs no scrolling.
        w.resize(800, 2000);
        QTRY_COMPARE(bar->maximum(), 0);
        QVERIFY(page->acceptBox()->isEnabled());
        page->acceptBox()->setChecked(true);
        // Smaller again with the view not at the end: taken back.
        w.resize(800, 300);
        QTRY_VERIFY(bar->maximum() > 0);
        QVERIFY(!page->acceptBox()->isChecked());
        QVERIFY(!page->acceptBox()->isEnabled());
    }

    // Construction records the introduction as not done, Finish as done;
    // Cancel leaves it not done. The side image shows on pages 0 and 3.
    void completion()
    {
        QSettings().setValue(QStringLiteral("intro_done"), true);
        {
            StartupWizard w(mKelb.get());
            QVERIFY(!introDone());
            w.show();
            w.next();
            w.reject();
        }
        QVERIFY(!introDone());

        StartupWizard w(mKelb.get());
        w.show();
        QList<bool> side;
        for (int id = 0; id < 4; ++id) {
            QCOMPARE(w.currentId(), id);
            side << (w.sideWidget() == w.sideImage() && w.sideImage()->isVisible());
            if (id == 1 || id == 2) {
                readAndAccept(static_cast<StartupAcceptPage *>(w.currentPage()));
            }
            if (id < 3) {
                w.next();
            }
        }
        QCOMPARE(side, (QList<bool>{true, false, false, true}));
        QVERIFY(!introDone());
        w.accept();
        QVERIFY(introDone());
        QCOMPARE(w.result(), int(QDialog::Accepted));
    }

    void screenshots()
    {
        const QString folder = QStringLiteral(FW_ARTIFACT_DIR);
        QVERIFY(QDir().mkpath(folder));
        const bool wasDark = ThemeColors::isDarkMode();
        for (bool dark : {true, false}) {
            applyPageTheme(dark);
            StartupWizard w(mKelb.get());
            w.show();
            QVERIFY(QTest::qWaitForWindowExposed(&w));
            const QString theme = dark ? "dark" : "light";
            for (int id = 0; id < 4; ++id) {
                // The page's layout, posted as it was shown, has run.
                QVERIFY(settle::queuedWorkRan());
                QVERIFY(w.grab().save(folder + QStringLiteral("/startup-wizard-%1-%2.png").arg(id).arg(theme)));
                if (id == 1 || id == 2) {
                    readAndAccept(static_cast<StartupAcceptPage *>(w.currentPage()));
                }
                w.next();
            }
        }
        applyPageTheme(wasDark);
    }
};

QTEST_MAIN(TestStartupWizard)
#include "tst_startupwizard.moc"
