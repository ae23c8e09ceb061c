#pragma once

#include "datatypes.h"

#include <QtCore/QByteArray>
#include <QtCore/QString>
#include <QtCore/QVariantMap>

// The board's package store as carried by command 166: request payloads of
// its sub-commands, the storage report and the status texts of its replies.
class PkgStoreFormat
{
public:
    enum SubCommand : quint8 {
        Info = 0,
        Begin = 1,
        Write = 2,
        Commit = 3,
        Remove = 4,
        Read = 5
    };
    enum Kind : quint8 {
        KindQml = 0,
        KindCode = 1
    };

    static constexpr int kNameBytes = 27;
    static constexpr int kVersionBytes = 11;
    static constexpr int kReportHeader = 25;
    static constexpr int kReadChunk = 400;

    static QByteArray infoRequest();
    static QByteArray removeRequest(const QByteArray &storedName);
    static QByteArray readRequest(int kind, const QString &name, quint32 offset);
    static QByteArray writeRequest(int kind, quint32 offset, const QByteArray &data);

    // The report map of a reply to sub-command 0.
    static QVariantMap decodeInfo(const QByteArray &reply);
    // The text of the status byte at index at of a reply.
    static QString statusText(const QByteArray &reply, int at = 1);

    // UTF-8 of text, cut at a character boundary to at most limit bytes.
    static QByteArray utf8Cut(const QString &text, int limit);
    static QString boardName(const KelbPackage &pkg);
};
