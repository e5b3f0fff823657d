#include "sysaccess/json_reader.h"

#include <memory>
#include <unordered_map>
#include <utility>
#include <vector>

namespace vantrel {
namespace {

// Builds the document from the parser's events. The library's own builder
// looks each new key up by walking the object (an insertion-ordered map is a
// plain list), which makes an object of n keys cost n * n; here an object
// that grows past a few members gets an index of its keys for the time it
// is being read, so every key costs the same.
class Builder {
 public:
  Builder(int max_depth, std::size_t max_values) : max_depth_(max_depth), max_values_(max_values) {}

  Json take() { return std::move(root_); }

  bool null() { return put(nullptr); }
  bool boolean(bool v) { return put(v); }
  bool number_integer(Json::number_integer_t v) { return put(v); }
  bool number_unsigned(Json::number_unsigned_t v) { return put(v); }
  bool number_float(Json::number_float_t v, const std::string&) { return put(v); }
  // The parser hands over its own buffer and refills it for the next token.
  bool string(std::string& v) { return put(std::move(v)); }
  bool binary(Json::binary_t& v) { return put(Json::binary(std::move(v))); }

  bool start_object(std::size_t) {
    deeper();
    put(Json::object());
    open_.push_back({last_, nullptr});
    return true;
  }

  bool key(std::string& k) {
    Open& o = open_.back();
    // The members as the plain list under the map, which adds no search.
    auto& members = static_cast<Json::object_t::Container&>(o.value->get_ref<Json::object_t&>());
    // A key written twice keeps its first place and takes the later value,
    // as the library's own reader does.
    std::size_t at = members.size();
    if (o.index) {
      auto it = o.index->find(k);
      if (it != o.index->end()) at = it->second;
    } else {
      for (std::size_t i = 0; i < members.size(); ++i) {
        if (members[i].first == k) {
          at = i;
          break;
        }
      }
    }
    if (at == members.size()) {
      if (o.index) o.index->emplace(k, at);
      members.emplace_back(std::move(k), nullptr);
      if (!o.index && members.size() > kIndexFrom) {
        o.index = std::make_unique<std::unordered_map<std::string, std::size_t>>();
        o.index->reserve(2 * members.size());
        for (std::size_t i = 0; i < members.size(); ++i) o.index->emplace(members[i].first, i);
      }
    }
    slot_ = &members[at].second;
    return true;
  }

  bool end_object() {
    open_.pop_back();
    return true;
  }

  bool start_array(std::size_t) {
    deeper();
    put(Json::array());
    open_.push_back({last_, nullptr});
    return true;
  }

  bool end_array() {
    open_.pop_back();
    return true;
  }

  template <class Exception>
  bool parse_error(std::size_t, const std::string&, const Exception& e) {
    throw e;
  }

 private:
  // Below this many members a walk through the object is cheaper than an index.
  static constexpr std::size_t kIndexFrom = 16;

  struct Open {
    Json* value;
    std::unique_ptr<std::unordered_map<std::string, std::size_t>> index;
  };

  // The refusal comes as the level opens, so a deep document never exists.
  void deeper() const {
    if (open_.size() >= static_cast<std::size_t>(max_depth_)) {
      throw Json::parse_error::create(
          101, 0,
          "syntax error while parsing value - nesting deeper than " + std::to_string(max_depth_) +
              " levels",
          nullptr);
    }
  }

  // Stores a value, and notes where, at the place the document stands: the
  // root, the next element of the innermost array, or the slot of the key
  // just read. A place inside a container stays valid while the values
  // inside it are read, since only the innermost open container ever grows.
  template <class V>
  bool put(V&& v) {
    // Counted before the value is stored, so the document stops growing at
    // the bound.
    if (++values_ > max_values_) {
      throw Json::parse_error::create(
          101, 0, "document of more than " + std::to_string(max_values_) + " values", nullptr);
    }
    if (open_.empty()) {
      root_ = Json(std::forward<V>(v));
      last_ = &root_;
    } else if (Json* parent = open_.back().value; parent->is_array()) {
      auto& elements = parent->get_ref<Json::array_t&>();
      elements.emplace_back(std::forward<V>(v));
      last_ = &elements.back();
    } else {
      *slot_ = Json(std::forward<V>(v));
      last_ = slot_;
    }
    return true;
  }

  const int max_depth_;
  const std::size_t max_values_;
  std::size_t values_ = 0;
  Json root_;
  std::vector<Open> open_;
  Json* slot_ = nullptr;  // where the value of the key just read goes
  Json* last_ = nullptr;  // the value stored last
};

}  // namespace

Json parse_json(std::string_view text, int max_depth, std::size_t max_bytes,
                std::size_t max_values) {
  if (text.size() > max_bytes) {
    throw Json::parse_error::create(
        101, 0, "document larger than " + std::to_string(max_bytes) + " bytes", nullptr);
  }
  Builder b(max_depth, max_values);
  Json::sax_parse(text.begin(), text.end(), &b);
  return b.take();
}

std::string read_json_text(std::istream& in) {
  std::string text;
  char chunk[1 << 14];
  while (text.size() <= JSON_MAX_BYTES && in.read(chunk, sizeof chunk)) text.append(chunk, sizeof chunk);
  if (text.size() <= JSON_MAX_BYTES) text.append(chunk, static_cast<std::size_t>(in.gcount()));
  if (text.size() > JSON_MAX_BYTES + 1) text.resize(JSON_MAX_BYTES + 1);
  return text;
}

}  // namespace vantrel
