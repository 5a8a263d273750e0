#include "support/glib_capture.h"

namespace {

GlibCapture* current = nullptr;

GLogWriterOutput write_log(GLogLevelFlags level, const GLogField* fields, gsize n_fields,
                           gpointer user_data) {
  const bool serious = level & (G_LOG_LEVEL_ERROR | G_LOG_LEVEL_CRITICAL | G_LOG_LEVEL_WARNING);
  if (current && serious) {
    std::string message;
    for (gsize i = 0; i < n_fields; ++i) {
      if (g_strcmp0(fields[i].key, "MESSAGE") == 0)
        message = fields[i].length < 0
                      ? std::string(static_cast<const char*>(fields[i].value))
                      : std::string(static_cast<const char*>(fields[i].value),
                                    static_cast<std::size_t>(fields[i].length));
    }
    current->logs.push_back(message);
    return G_LOG_WRITER_HANDLED;
  }
  return g_log_writer_default(level, fields, n_fields, user_data);
}

}  // namespace

GlibCapture::GlibCapture() : outer(current) {
  current = this;
  previous_print = g_set_print_handler([](const char* text) { current->out += text; });
  previous_printerr = g_set_printerr_handler([](const char* text) { current->err += text; });
}

GlibCapture::~GlibCapture() {
  g_set_print_handler(previous_print);
  g_set_printerr_handler(previous_printerr);
  current = outer;
}

bool GlibCapture::logged(const std::string& text) const {
  for (const std::string& log : logs)
    if (log.find(text) != std::string::npos) return true;
  return false;
}

std::string GlibCapture::take_out() {
  std::string taken;
  taken.swap(out);
  return taken;
}

void install_glib_log_writer() { g_log_set_writer_func(write_log, nullptr, nullptr); }
