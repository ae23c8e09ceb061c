#pragma once

#include "kelbinterface.h"
#include "kelbtestenv.h"
#include "qmlui.h"
#include "qmlwarnings.h"
#include "registerqmltypes.h"

#include <QtCore/QSettings>
#include <QtCore/QTemporaryDir>

#include <memory>

// What the suites that run the mobile interface set up alike.
namespace mobilesuite {

// Once a process: a home of its own, the program's types and the
// interface singletons.
inline void initProcess(const QTemporaryDir &home)
{
    qputenv("HOME", home.path().toLocal8Bit());
    registerQmlTypes();
    QmlUi::registerInterfaceSingletons();
}

// Per test: fresh settings as a user's after the introduction, no update
// check, every QML warning failing the test, and links without the
// test-build notice. The settings live as long as the returned folder.
inline std::unique_ptr<QTemporaryDir> freshUserSettings()
{
    auto store = kelbtest::freshSettings();
    QSettings().setValue(QStringLiteral("intro_done"), true);
    QSettings().setValue(QStringLiteral("introVersion"), 1);
    QSettings().setValue(QStringLiteral("appUpdateCheck"), false);
    qmlwarnings::failOnQmlWarnings();
    QmlUi::setKelbPreparer([](KelbInterface *kelb) { kelb->setSkipTestNotice(true); });
    return store;
}

} // namespace mobilesuite
