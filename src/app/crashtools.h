#pragma once

#include <QtCore/QString>

// The immediate crash tools of main: the owner key, opening sealed reports,
// the tool's own fatal-error reports, the two self-tests and the ELF index.
// Each returns the process exit code.
int runCrashOwnerKeyTool();
int runUnsealCrashReportTool(const QString &path, const QString &outPath);
int runListOwnCrashesTool();
int runCrashSelfTestSegvTool();
int runCrashSelfTestTool();
int runIndexCrashElfTool(const QString &path);

constexpr int kExitOwnerKey = -58;
constexpr int kExitUnseal = -59;
constexpr int kExitSegvSurvived = -57;
constexpr int kExitIndexElf = -54;
