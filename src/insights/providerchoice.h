#pragma once

#include <QtCore/QList>
#include <QtCore/QString>

// The request dialect of a chat-model service; any value but Anthropic
// speaks the OpenAI-compatible dialect.
enum class ProviderKind : int {
    Anthropic = 0,
    OpenAiCompat = 1,
};

// One chat-model service: dialect, name, base URL, model, the environment
// variable that holds its key and the thinking setting. A failed lookup or
// parse gives the default value, whose empty base URL no request accepts.
struct ProviderSpec
{
    int kind = int(ProviderKind::OpenAiCompat);
    QString name;
    QString baseUrl;
    QString model;
    QString keyEnv;
    QString reasoning;
};

// The five built-in providers in their listed order, built anew on each call
// so that ANTHROPIC_BASE_URL is read each time.
QList<ProviderSpec> insightsProviderPresets();
ProviderSpec findProviderPreset(const QString &name, bool *found = nullptr);
// A preset name or "kind:baseUrl:model" with kind anthropic or openai. On
// failure the default choice, and the reason in error when given.
ProviderSpec parseProviderSpec(const QString &text, QString *error = nullptr);
// A literal loopback address or "localhost": by the address, never by how a
// name is spelled ("127.evil.example" can point anywhere). Other names are
// not resolved, since a connection would resolve them again and could be
// answered differently.
bool isLoopbackHost(const QString &host);
// Whether the chosen base URL names this machine.
bool isLocalEndpoint(const ProviderSpec &spec);
