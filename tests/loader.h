// A module loaded the way a host loads the library: by name, through the
// operating system's loader, its routines looked up by their exported
// names. The one place where the tests meet dlopen or LoadLibrary.
#pragma once

#include <string>

#ifdef _WIN32
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#else
#include <dlfcn.h>
#endif

namespace vt {

class Module {
public:
    // POSIX: dlopen(name, RTLD_NOW | RTLD_LOCAL). Windows: LoadLibraryA(name),
    // so a bare "vorlan" is searched for as vorlan.dll in the program's
    // folder first.
    explicit Module(const std::string& name)
    {
#ifdef _WIN32
        handle_ = LoadLibraryA(name.c_str());
        if (!handle_) error_ = "LoadLibraryA error " + std::to_string(GetLastError());
#else
        handle_ = dlopen(name.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!handle_) error_ = dlerror();
#endif
    }
    ~Module()
    {
        if (!handle_) return;
#ifdef _WIN32
        FreeLibrary(handle_);
#else
        dlclose(handle_);
#endif
    }
    Module(const Module&) = delete;
    Module& operator=(const Module&) = delete;

    // Whether a module of that name is in the process now, without loading
    // it or holding it.
    static bool resident(const std::string& name)
    {
#ifdef _WIN32
        return GetModuleHandleA(name.c_str()) != nullptr;
#else
        void* h = dlopen(name.c_str(), RTLD_NOW | RTLD_NOLOAD);
        if (h) dlclose(h);
        return h != nullptr;
#endif
    }

    bool loaded() const { return handle_ != nullptr; }
    const std::string& error() const { return error_; }

    void* symbol(const char* name) const
    {
#ifdef _WIN32
        return reinterpret_cast<void*>(GetProcAddress(handle_, name));
#else
        return dlsym(handle_, name);
#endif
    }
    template <class F>
    F* get(const char* name) const
    {
        return reinterpret_cast<F*>(symbol(name));
    }

private:
#ifdef _WIN32
    HMODULE handle_;
#else
    void* handle_;
#endif
    std::string error_;
};

}  // namespace vt
