/*
 * Exports marked symbols when building the library, imports them when using it.
 */
#pragma once

#include <QtGlobal>

#if defined(TAVRO_WEBRTC_LIBRARY)
#define TAVRO_WEBRTC_EXPORT Q_DECL_EXPORT
#else
#define TAVRO_WEBRTC_EXPORT Q_DECL_IMPORT
#endif
