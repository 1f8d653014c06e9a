/*
 * Reads one registry value as text through the abstract Registry interface. GetKeyValue opens the
 * key, queries the value and turns it into text: a string is decoded with the local encoding and
 * loses one trailing NUL, and a 32-bit number becomes "&h" hex. Once the key is open, OpenKey
 * closes it on every return and on the throw.
 */
#include "ui/registry.h"

#include <algorithm>
#include <stdexcept>

namespace {

// A value longer than this is reported as missing.
constexpr qsizetype kValueBuffer = 1024;

// Closes the key on every way out of GetKeyValue, the thrown one included.
class OpenKey
{
public:
    OpenKey(Registry &registry, Registry::Handle key)
        : m_registry(registry)
        , m_key(key)
    {}
    ~OpenKey() { m_registry.closeKey(m_key); }
    OpenKey(const OpenKey &) = delete;
    OpenKey &operator=(const OpenKey &) = delete;

private:
    Registry &m_registry;
    Registry::Handle m_key;
};

// "&h" and two hexadecimal digits per byte, the last byte first.
QString numberText(const QByteArray &bytes)
{
    QByteArray reversed = bytes;
    std::reverse(reversed.begin(), reversed.end());
    // The little-endian bytes are reversed into reading order, e.g. 10 27 00 00 gives
    // "&h00002710".
    return QStringLiteral("&h") + QString::fromLatin1(reversed.toHex().toUpper());
}

} // namespace

bool GetKeyValue(Registry &registry, Registry::Handle keyRoot, const QString &keyName,
                 const QString &subKeyRef, QString &keyVal)
{
    const std::optional<Registry::Handle> key = registry.openKey(keyRoot, keyName);
    if (!key) {
        keyVal.clear();
        return false;
    }
    const OpenKey open(registry, *key);

    const std::optional<Registry::Value> value = registry.queryValue(*key, subKeyRef);
    if (!value || value->bytes.size() > kValueBuffer) {
        keyVal.clear();
        return false;
    }
    // This throw comes after OpenKey exists, so the key is still closed.
    if (value->bytes.isEmpty())
        throw std::runtime_error("registry value of zero bytes");

    QString text = QString::fromLocal8Bit(value->bytes);
    // Only one terminating NUL is removed.
    if (text.endsWith(QChar(0)))
        text.chop(1);

    switch (value->type) {
    case Registry::kString:
        keyVal = text;
        break;
    case Registry::kNumber32:
        keyVal = numberText(value->bytes);
        break;
    // Any other type still returns true and leaves keyVal as it was on entry.
    default:
        break;
    }
    return true;
}
