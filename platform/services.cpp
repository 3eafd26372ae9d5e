/*
 * Holds the one Services table, built empty on first use.
 */
#include "platform/services.h"

namespace qz {

Services& Sys() {
  static Services services;
  return services;
}

}  // namespace qz
