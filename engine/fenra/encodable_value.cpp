/*
 * Stores map entries in a flat vector in first-insertion order, and prints values for debugging.
 * Lookups scan that vector from the front, so each costs time in proportion to the map's size.
 * Constructing from a list goes through insert, which is what keeps keys unique. The debug
 * operator calls itself for nested lists and maps.
 */
#include "encodable_value.h"

#include <QDebug>

#include <algorithm>

namespace fenra {

// Defaulted here rather than in the class, because there Entry is still an incomplete type and the
// vector's members need its full definition.
EncodableMap::EncodableMap() = default;
EncodableMap::EncodableMap(const EncodableMap &) = default;
EncodableMap::EncodableMap(EncodableMap &&) noexcept = default;
EncodableMap &EncodableMap::operator=(const EncodableMap &) = default;
EncodableMap &EncodableMap::operator=(EncodableMap &&) noexcept = default;
EncodableMap::~EncodableMap() = default;

// A repeated key keeps its first position and takes its last value: {a:1, b:2, a:3} becomes a:3,
// b:2.
EncodableMap::EncodableMap(std::initializer_list<Entry> entries)
{
    _entries.reserve(entries.size());
    for (const Entry &entry : entries)
        insert(entry.key, entry.value);
}

// The pointer refers into the vector, so a later insert or remove can leave it dangling.
const EncodableValue *EncodableMap::find(const QString &key) const
{
    auto it = std::find_if(_entries.begin(), _entries.end(),
                           [&](const Entry &entry) { return entry.key == key; });
    return it == _entries.end() ? nullptr : &it->value;
}

// Returns a copy; an absent key and a key holding null give the same result, and find tells them
// apart.
EncodableValue EncodableMap::value(const QString &key) const
{
    const EncodableValue *found = find(key);
    return found ? *found : EncodableValue();
}

void EncodableMap::insert(QString key, EncodableValue value)
{
    for (Entry &entry : _entries) {
        if (entry.key == key) {
            entry.value = std::move(value);
            return;
        }
    }
    _entries.push_back(Entry{std::move(key), std::move(value)});
}

bool EncodableMap::remove(const QString &key)
{
    auto it = std::find_if(_entries.begin(), _entries.end(),
                           [&](const Entry &entry) { return entry.key == key; });
    if (it == _entries.end())
        return false;
    _entries.erase(it);
    return true;
}

std::vector<EncodableMap::Entry>::const_iterator EncodableMap::begin() const
{
    return _entries.begin();
}

std::vector<EncodableMap::Entry>::const_iterator EncodableMap::end() const
{
    return _entries.end();
}

// Order counts: {a:1, b:2} differs from {b:2, a:1}.
bool EncodableMap::operator==(const EncodableMap &other) const
{
    return _entries == other._entries;
}

const EncodableList &EncodableValue::toList() const
{
    // Static, so the returned reference stays valid when the value holds another type.
    static const EncodableList empty;
    const EncodableList *held = getIf<EncodableList>();
    return held ? *held : empty;
}

const EncodableMap &EncodableValue::toMap() const
{
    static const EncodableMap empty;
    const EncodableMap *held = getIf<EncodableMap>();
    return held ? *held : empty;
}

QDebug operator<<(QDebug debug, const EncodableValue &value)
{
    // Restores the caller's spacing on return; in nested calls that is the nospace mode of the
    // enclosing list or map.
    QDebugStateSaver saver(debug);
    debug.nospace();
    switch (value.type()) {
    case EncodableValue::Type::Null:
        debug << "null";
        break;
    case EncodableValue::Type::Bool:
        debug << (value.toBool() ? "true" : "false");
        break;
    case EncodableValue::Type::Int:
        debug << value.toInt();
        break;
    case EncodableValue::Type::Double:
        debug << value.toDouble();
        break;
    case EncodableValue::Type::String:
        debug << value.toString();
        break;
    case EncodableValue::Type::Bytes:
        debug << "bytes(" << value.toBytes().toHex() << ')';
        break;
    case EncodableValue::Type::List: {
        debug << '[';
        bool first = true;
        for (const EncodableValue &item : value.toList()) {
            // exchange yields the old flag, true just for the first item, so separators fall
            // between items.
            if (!std::exchange(first, false))
                debug << ", ";
            debug << item;
        }
        debug << ']';
        break;
    }
    case EncodableValue::Type::Map: {
        debug << '{';
        bool first = true;
        for (const auto &[key, item] : value.toMap()) {
            if (!std::exchange(first, false))
                debug << ", ";
            debug << key << ": " << item;
        }
        debug << '}';
        break;
    }
    }
    return debug;
}

} // namespace fenra
