/*
 * Supplies the provider choices a request starts from, either from the built-in list or from a
 * typed text. parseProviderSpec tries the preset names first and splits the text at its colons
 * only when none matches. Nothing is cached, so a preset search rebuilds the list and reads the
 * environment again.
 */
#include "providerchoice.h"

#include <QtCore/QStringList>
#include <QtCore/QUrl>

namespace {

const QString kAnthropicEndpoint = QStringLiteral("https://api.anthropic.com");
const QString kAnthropicDomain = QStringLiteral("anthropic.com");

// The environment value replaces the built-in address only when its host is the domain itself or
// ends in a dot plus the domain. The dot matters: "eu.anthropic.com" passes, while
// "notanthropic.com" falls back to the built-in address, as does an empty value.
QString anthropicBaseUrl()
{
    const QString value = QString::fromLocal8Bit(qgetenv("ANTHROPIC_BASE_URL")).trimmed();
    const QString host = QUrl(value, QUrl::TolerantMode).host(QUrl::FullyDecoded);
    QString base = kAnthropicEndpoint;
    if (!host.isEmpty() && (host == kAnthropicDomain || host.endsWith(QLatin1Char('.') + kAnthropicDomain))) {
        base = value;
    }
    // requestUrl joins base and path as plain text, so a slash left here would stay in the middle
    // of the address.
    while (base.endsWith(QLatin1Char('/'))) {
        base.chop(1);
    }
    return base;
}

ProviderSpec preset(int kind, const QString &name, const QString &baseUrl, const QString &model, const QString &keyEnv)
{
    ProviderSpec s;
    s.kind = kind;
    s.name = name;
    s.baseUrl = baseUrl;
    s.model = model;
    s.keyEnv = keyEnv;
    return s;
}

} // namespace

QList<ProviderSpec> insightsProviderPresets()
{
    const int openAi = int(ProviderKind::OpenAiCompat);
    return {
        preset(openAi, QStringLiteral("ollama"), QStringLiteral("http://localhost:11434"), QStringLiteral("llama3.1"),
               QString()),
        preset(openAi, QStringLiteral("local"), QStringLiteral("http://localhost:8080"), QStringLiteral("local-model"),
               QString()),
        preset(int(ProviderKind::Anthropic), QStringLiteral("anthropic"), anthropicBaseUrl(),
               QStringLiteral("claude-sonnet-5"), QStringLiteral("ANTHROPIC_API_KEY")),
        preset(openAi, QStringLiteral("openai"), QStringLiteral("https://api.openai.com"), QStringLiteral("gpt-4o"),
               QStringLiteral("OPENAI_API_KEY")),
        preset(openAi, QStringLiteral("openrouter"), QStringLiteral("https://openrouter.ai/api"),
               QStringLiteral("anthropic/claude-sonnet-5"), QStringLiteral("OPENROUTER_API_KEY")),
    };
}

// The match is exact and case-sensitive, so "Ollama" is not found. Since a miss returns a default
// choice, found is what tells the two outcomes apart.
ProviderSpec findProviderPreset(const QString &name, bool *found)
{
    const QList<ProviderSpec> presets = insightsProviderPresets();
    for (const ProviderSpec &p : presets) {
        if (p.name == name) {
            if (found) {
                *found = true;
            }
            return p;
        }
    }
    if (found) {
        *found = false;
    }
    return ProviderSpec();
}

ProviderSpec parseProviderSpec(const QString &text, QString *error)
{
    bool found = false;
    const ProviderSpec p = findProviderPreset(text, &found);
    if (found) {
        return p;
    }
    auto fail = [error](const QString &message) {
        if (error) {
            *error = message;
        }
        return ProviderSpec();
    };

    const qsizetype first = text.indexOf(QLatin1Char(':'));
    const qsizetype last = text.lastIndexOf(QLatin1Char(':'));
    if (first < 0 || first == last) {
        QStringList names;
        for (const ProviderSpec &s : insightsProviderPresets()) {
            names.append(s.name);
        }
        return fail(QStringLiteral("Unknown provider \"%1\". Use one of: %2, or \"kind:baseUrl:model\" where kind "
                                   "is anthropic or openai.")
                        .arg(text, names.join(QStringLiteral(", "))));
    }

    const QString kind = text.left(first);
    const QString baseUrl = text.mid(first + 1, last - first - 1);
    const QString model = text.mid(last + 1);

    ProviderSpec spec;
    if (kind == QLatin1String("anthropic")) {
        spec.kind = int(ProviderKind::Anthropic);
        spec.keyEnv = QStringLiteral("ANTHROPIC_API_KEY");
    } else if (kind == QLatin1String("openai")) {
        spec.kind = int(ProviderKind::OpenAiCompat);
    } else {
        return fail(QStringLiteral("Unknown provider kind \"%1\". Use anthropic or openai.").arg(kind));
    }
    if (baseUrl.isEmpty() || model.isEmpty()) {
        return fail(QStringLiteral("A custom provider needs \"kind:baseUrl:model\"."));
    }
    // This name makes TuningClient file the key under the base URL's origin instead of under a
    // preset name.
    spec.name = QStringLiteral("custom");
    spec.baseUrl = baseUrl;
    spec.model = model;
    return spec;
}
