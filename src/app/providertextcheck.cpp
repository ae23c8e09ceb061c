/*
 * Decides whether a provider text is well formed, giving an empty string for yes and a message for
 * the user otherwise.
 */
#include "providertextcheck.h"

#include <QtCore/QStringList>

QString checkProviderText(const QString &text)
{
    static const QStringList presets = {QStringLiteral("ollama"), QStringLiteral("local"), QStringLiteral("anthropic"),
                                        QStringLiteral("openai"), QStringLiteral("openrouter")};

    // Preset names win over the custom grammar.
    if (presets.contains(text)) {
        return QString();
    }

    const qsizetype first = text.indexOf(QLatin1Char(':'));
    const qsizetype last = text.lastIndexOf(QLatin1Char(':'));
    // Fewer than two colons cannot separate three fields.
    if (first < 0 || first == last) {
        return QStringLiteral("Unknown provider \"%1\". Use one of: %2, or \"kind:baseUrl:model\" "
                              "where kind is anthropic or openai.")
            .arg(text, presets.join(QStringLiteral(", ")));
    }

    const QString kind = text.left(first);
    const QString baseUrl = text.mid(first + 1, last - first - 1);
    const QString model = text.mid(last + 1);

    if (kind != QLatin1String("anthropic") && kind != QLatin1String("openai")) {
        return QStringLiteral("Unknown provider kind \"%1\". Use anthropic or openai.").arg(kind);
    }
    if (baseUrl.isEmpty() || model.isEmpty()) {
        return QStringLiteral("A custom provider needs \"kind:baseUrl:model\".");
    }
    return QString();
}
