/*
 * Exports marked symbols with default visibility while PALVIO_APP_BUILDING is defined.
 */
#pragma once

#if defined(PALVIO_APP_BUILDING)
#define PALVIO_APP_EXPORT __attribute__((visibility("default")))
#else
#define PALVIO_APP_EXPORT
#endif
