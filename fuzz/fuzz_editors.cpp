// Script text as the editors see it: any text through the LispBM and QML
// highlighters, line by line and with block comments across lines, and the
// completion-word scan at every position of every line.
#include "fuzzenv.h"

#include "lisphighlighter.h"
#include "qcodeeditor.h"
#include "qmlhighlighter.h"
#include "qsyntaxstyle.h"

#include <QtGui/QGuiApplication>
#include <QtGui/QTextDocument>

#include <cstdint>
#include <cstdlib>

namespace {
LispHighlighter *gLisp = nullptr;
QmlHighlighter *gQml = nullptr;
}

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    fuzzenv::init(argc, argv);
    // Text layout needs the GUI application in place of the core one.
    delete QCoreApplication::instance();
    new QGuiApplication(*argc, *argv);
    gLisp = new LispHighlighter();
    gLisp->setSyntaxStyle(QSyntaxStyle::darkStyle());
    gQml = new QmlHighlighter();
    gQml->setSyntaxStyle(QSyntaxStyle::defaultStyle());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    for (QSyntaxHighlighter *highlighter :
         {static_cast<QSyntaxHighlighter *>(gLisp), static_cast<QSyntaxHighlighter *>(gQml)}) {
        QTextDocument document;
        document.setPlainText(text);
        highlighter->setDocument(&document);
        highlighter->setDocument(nullptr);
    }
    for (const QString &line : text.split(QLatin1Char('\n'))) {
        for (int p = 0; p <= line.size(); ++p) {
            int start = 0;
            int last = 0;
            const QString prefix = QCodeEditor::completionPrefix(line, p, &start, &last);
            if (start < -1 || start > p - 1 || last < p - 1 || last >= line.size() || prefix.size() != last - start) {
                std::abort();
            }
        }
    }
    return 0;
}
