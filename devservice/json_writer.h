#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace palvio::devservice {

// Streams JSON text straight into a string. Used for the long lists (a conversation list
// can hold 100,000 entries), where building QJsonObjects first costs ten times as much as
// the query. Texts are expected to be UTF-8 already, as everything in the database is.
class JsonWriter {
public:
    JsonWriter &beginObject();
    JsonWriter &endObject();
    JsonWriter &beginArray();
    JsonWriter &endArray();
    // The key of the next value inside an object.
    JsonWriter &key(std::string_view name);

    JsonWriter &value(std::string_view text);
    JsonWriter &value(const char *text) { return value(std::string_view(text)); }
    JsonWriter &value(const std::string &text) { return value(std::string_view(text)); }
    JsonWriter &value(const std::optional<std::string> &text);
    JsonWriter &value(int64_t number);
    JsonWriter &value(int number) { return value(static_cast<int64_t>(number)); }
    JsonWriter &value(bool flag);
    JsonWriter &null();
    // The members of `objectText`, compact JSON text of an object that this service wrote,
    // added to the object being written. Nothing for an empty object.
    JsonWriter &members(std::string_view objectText);

    template <typename T> JsonWriter &field(std::string_view name, const T &v) {
        return key(name).value(v);
    }

    std::string take() { return std::move(m_out); }
    void reserve(size_t bytes) { m_out.reserve(bytes); }

private:
    void separate();
    void writeString(std::string_view text);

    std::string m_out;
    // One entry per open object or array: whether it already holds an element.
    std::vector<bool> m_hasElement;
    bool m_afterKey = false;
};

} // namespace palvio::devservice
