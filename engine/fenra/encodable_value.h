#pragma once

#include "export.h"

#include <QByteArray>
#include <QString>

#include <concepts>
#include <cstddef>
#include <initializer_list>
#include <variant>
#include <vector>

class QDebug;

namespace fenra {

class EncodableValue;
class ValueReader;

using EncodableList = std::vector<EncodableValue>;

// A map with text keys that keeps the order its keys were first inserted in, so that what
// one side encodes is what the other side iterates. Keys are unique: inserting a key that is
// present replaces its value in place.
class FENRA_EXPORT EncodableMap {
public:
    struct Entry;

    EncodableMap();
    EncodableMap(std::initializer_list<Entry> entries);
    EncodableMap(const EncodableMap &);
    EncodableMap(EncodableMap &&) noexcept;
    EncodableMap &operator=(const EncodableMap &);
    EncodableMap &operator=(EncodableMap &&) noexcept;
    ~EncodableMap();

    qsizetype size() const;
    bool isEmpty() const;
    bool contains(const QString &key) const { return find(key) != nullptr; }
    // The value under `key`, or nullptr when the key is absent.
    const EncodableValue *find(const QString &key) const;
    // The value under `key`; null when the key is absent.
    EncodableValue value(const QString &key) const;

    void insert(QString key, EncodableValue value);
    bool remove(const QString &key);

    std::vector<Entry>::const_iterator begin() const;
    std::vector<Entry>::const_iterator end() const;

    bool operator==(const EncodableMap &other) const;

private:
    friend class ValueReader;

    std::vector<Entry> _entries;
};

// One value of the standard codec: null, bool, 64-bit integer, double, UTF-8 text, bytes,
// list, or map with ordered text keys. Converting constructors make literals read naturally:
//   EncodableMap{{"kind", "message"}, {"silent", false}, {"count", 3}}
class FENRA_EXPORT EncodableValue {
public:
    enum class Type { Null, Bool, Int, Double, String, Bytes, List, Map };

    EncodableValue() = default;
    EncodableValue(std::nullptr_t) {}
    EncodableValue(bool value) : _value(value) {}
    template <std::integral I>
        requires(!std::same_as<I, bool>)
    EncodableValue(I value) : _value(qint64(value))
    {
    }
    EncodableValue(double value) : _value(value) {}
    EncodableValue(const char *utf8) : _value(QString::fromUtf8(utf8)) {}
    EncodableValue(QString value) : _value(std::move(value)) {}
    // Bytes, not text: text is always a QString.
    EncodableValue(QByteArray bytes) : _value(std::move(bytes)) {}
    EncodableValue(EncodableList list) : _value(std::move(list)) {}
    EncodableValue(EncodableMap map) : _value(std::move(map)) {}
    // Any other pointer would silently become a bool.
    template <typename T>
    EncodableValue(T *) = delete;

    Type type() const { return Type(_value.index()); }
    bool isNull() const { return type() == Type::Null; }
    bool isBool() const { return type() == Type::Bool; }
    bool isInt() const { return type() == Type::Int; }
    bool isDouble() const { return type() == Type::Double; }
    bool isString() const { return type() == Type::String; }
    bool isBytes() const { return type() == Type::Bytes; }
    bool isList() const { return type() == Type::List; }
    bool isMap() const { return type() == Type::Map; }

    // Each gives the held value when the type matches, else the type's empty value.
    bool toBool() const { return get<bool>(); }
    qint64 toInt() const { return get<qint64>(); }
    double toDouble() const { return get<double>(); }
    QString toString() const { return get<QString>(); }
    QByteArray toBytes() const { return get<QByteArray>(); }
    const EncodableList &toList() const;
    const EncodableMap &toMap() const;

    // The held value when it has type T, else nullptr.
    template <typename T>
    const T *getIf() const
    {
        return std::get_if<T>(&_value);
    }

    bool operator==(const EncodableValue &other) const { return _value == other._value; }

private:
    template <typename T>
    T get() const
    {
        const T *held = std::get_if<T>(&_value);
        return held ? *held : T{};
    }

    // The order of the alternatives is the order of Type.
    std::variant<std::monostate, bool, qint64, double, QString, QByteArray, EncodableList,
                 EncodableMap>
        _value;
};

struct EncodableMap::Entry {
    QString key;
    EncodableValue value;

    bool operator==(const Entry &) const = default;
};

// Defined once Entry is complete: clang instantiates the vector's members where they are used.
inline qsizetype EncodableMap::size() const
{
    return qsizetype(_entries.size());
}

inline bool EncodableMap::isEmpty() const
{
    return _entries.empty();
}

FENRA_EXPORT QDebug operator<<(QDebug debug, const EncodableValue &value);

} // namespace fenra
