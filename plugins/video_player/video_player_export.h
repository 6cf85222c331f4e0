/*
 * Marks symbols as exported while building the plug-in library, imported elsewhere.
 */
#pragma once

#include <QtGlobal>

#if defined(TAVRO_VIDEO_PLAYER_LIBRARY)
#define TAVRO_VIDEO_PLAYER_EXPORT Q_DECL_EXPORT
#else
#define TAVRO_VIDEO_PLAYER_EXPORT Q_DECL_IMPORT
#endif
