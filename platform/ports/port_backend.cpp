// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/ports/port_backend.h"

#include <string_view>

#include "platform/host/quote.h"

namespace qz {

std::string PortBackendForms(PortBackends backends) {
  std::string forms;
  for (const PortBackend* backend : backends) forms += (forms.empty() ? "" : ", ") + std::string(backend->forms);
  // The last separator may lie inside one backend's own forms: a table with just "ppdev,
  // ppdev:/dev/parportN" reads "ppdev or ppdev:/dev/parportN".
  const size_t last = forms.rfind(", ");
  if (last != std::string::npos) forms.replace(last, 2, " or ");
  return forms;
}

std::optional<PortChoice> ParsePortChoice(const std::optional<std::string>& value, PortBackends backends,
                                          std::string* error) {
  PortChoice choice;
  if (!value) {
    // An empty table leaves backend null although a choice is returned. A variable set to an empty
    // string is not this case: it is looked up as a name below.
    choice.backend = backends.empty() ? nullptr : backends.front();
    return choice;
  }
  const std::string_view text = *value;
  const size_t colon = text.find(':');
  // Without a colon, npos makes this the whole text. Only the first colon splits: "a:b:c" gives
  // name "a" and argument "b:c".
  const std::string_view name = text.substr(0, colon);
  for (const PortBackend* backend : backends) {
    if (name != backend->name) continue;
    choice.backend = backend;
    if (colon != std::string_view::npos) choice.argument = std::string(text.substr(colon + 1));
    if (backend->check != nullptr) {
      *error = backend->check(choice.argument, colon != std::string_view::npos);
      // The answer of check has replaced *error by now, so a good value leaves it empty.
      if (!error->empty()) return std::nullopt;
    }
    return choice;
  }
  *error = "QZCHECK_PORT=" + QuoteForMessage(*value) + " names no port backend; use " + PortBackendForms(backends);
  return std::nullopt;
}

}  // namespace qz
