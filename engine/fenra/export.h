#pragma once

#include <QtGlobal>

// The engine library exports only what its headers declare with FENRA_EXPORT.
#if defined(FENRA_ENGINE_LIBRARY)
#define FENRA_EXPORT Q_DECL_EXPORT
#else
#define FENRA_EXPORT Q_DECL_IMPORT
#endif
