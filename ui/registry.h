#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

// The few registry calls the About box makes: open a key, query a value, close the key.
class Registry
{
public:
    using Handle = quint32;
    static constexpr Handle kLocalMachine = 0x80000002;

    enum ValueType : quint32 { kString = 1, kNumber32 = 4 };

    struct Value
    {
        quint32 type;
        QByteArray bytes; // as stored, a string's terminating NUL included when it has one
    };

    virtual ~Registry() = default;

    // The key `name` under `root`, or nothing when it does not exist.
    virtual std::optional<Handle> openKey(Handle root, const QString &name) = 0;
    // The value `name` of an open key, or nothing when it does not exist.
    virtual std::optional<Value> queryValue(Handle key, const QString &name) = 0;
    virtual void closeKey(Handle key) = 0;
};

// Reads the value `subKeyRef` of the key `keyName` under `keyRoot` into `keyVal` as text.
// False (and `keyVal` empty) when the key or the value is missing or the value is longer than
// the 1024-byte buffer. Throws std::runtime_error for a value of zero bytes.
bool GetKeyValue(Registry &registry, Registry::Handle keyRoot, const QString &keyName,
                 const QString &subKeyRef, QString &keyVal);
