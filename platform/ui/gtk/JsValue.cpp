#include "platform/ui/gtk/GtkParts.h"

#include <cmath>
#include <cstdint>

namespace vd::platform::gtkhost {

namespace {

constexpr int kMaxDepth = 64;
// An array's length is the page's to set (`a.length = 4e9` costs it nothing); a longer array
// reads as null instead of as billions of holes.
constexpr int64_t kMaxArrayLength = 1 << 24;

std::string text(JSCValue* value) {
  gchar* s = jsc_value_to_string(value);
  std::string out = s ? s : "";
  g_free(s);
  return out;
}

Json number(double v) {
  // Whole numbers read as integers, as a JSON reader would give them.
  if (std::isfinite(v) && v == std::trunc(v) && std::fabs(v) < 9007199254740992.0 && !(v == 0 && std::signbit(v)))
    return Json(int64_t(v));
  return Json(v);
}

Json read(JSCValue* value, int depth) {
  if (!value || depth > kMaxDepth) return nullptr;
  if (jsc_value_is_undefined(value) || jsc_value_is_null(value)) return nullptr;
  if (jsc_value_is_boolean(value)) return Json(bool(jsc_value_to_boolean(value)));
  if (jsc_value_is_number(value)) return number(jsc_value_to_double(value));
  if (jsc_value_is_string(value)) return Json(text(value));
  if (jsc_value_is_function(value)) return nullptr;
  if (jsc_value_is_array(value)) {
    JSCValue* lengthValue = jsc_value_object_get_property(value, "length");
    double length = lengthValue ? jsc_value_to_double(lengthValue) : 0;
    if (lengthValue) g_object_unref(lengthValue);
    if (!(length >= 0) || length > double(kMaxArrayLength)) return nullptr;
    Json array = Json::array();
    for (guint i = 0; i < guint(length); ++i) {
      JSCValue* item = jsc_value_object_get_property_at_index(value, i);
      array.push_back(read(item, depth + 1));
      if (item) g_object_unref(item);
    }
    return array;
  }
  if (jsc_value_is_object(value)) {
    Json object = Json::object();
    gchar** names = jsc_value_object_enumerate_properties(value);
    for (gchar** name = names; name && *name; ++name) {
      JSCValue* item = jsc_value_object_get_property(value, *name);
      object[*name] = read(item, depth + 1);
      if (item) g_object_unref(item);
    }
    g_strfreev(names);
    return object;
  }
  return nullptr;
}

}  // namespace

Json jsonFromJS(JSCValue* value) { return read(value, 0); }

}  // namespace vd::platform::gtkhost
