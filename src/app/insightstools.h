#pragma once

struct CliOptions;

// The tuning-insights tools that need no controller: print the built-in
// instructions, and build the payload from a log alone (dry run only).
int runInsightsPrintPromptTool();
int runOfflineInsightsTool(const CliOptions &opts);
