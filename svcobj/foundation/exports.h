#pragma once
// Export marker for svcobj.dll's plain functions and classes.
#if defined(_WIN32) && defined(ZV_BUILDING_SVCOBJ)
#define ZV_EXPORT __declspec(dllexport)
#elif defined(_WIN32) && !defined(ZV_STATIC_CORE)
#define ZV_EXPORT __declspec(dllimport)
#else
#define ZV_EXPORT
#endif
