// The Lua peer's way to the function of the benchmarks' component library:
// the library's module loaded by itself, its entry bcount found by name,
// and a Lua function of the same name that calls the entry with message 1
// and the peer's own word, as the host calls it. The word counts the calls.
#pragma once

#ifdef ZERVA_BENCH_LUA
extern "C" {
#include <lauxlib.h>
#include <lua.h>
#include <lualib.h>
}

#include <string>

#include "externals/host/external_manager.h"
#include "externals/host/host_callback.h"
#include "platform/modules/modules.h"

struct ComponentLuaPeer {
    ComponentEntryFunction entry = nullptr;
    ComponentWord slot = 0;
};

inline int CallComponentLuaPeer(lua_State* lua) {
    auto* peer = static_cast<ComponentLuaPeer*>(lua_touserdata(lua, lua_upvalueindex(1)));
    lua_pushinteger(lua, peer->entry(ComponentMessageCall, &peer->slot, 0, 0, 0, HostCallback));
    return 1;
}

// Loads the component library's module and finds bcount in it; the peer's
// entry stays empty when it is not there.
inline platform::HMODULE LoadComponentLuaPeer(ComponentLuaPeer& peer) {
    std::string path = std::string(ZERVA_BENCH_COMPONENTS) + "/BENCHFN.so";
    platform::HMODULE module = platform::LoadLibrary(path.c_str());
    peer.entry = reinterpret_cast<ComponentEntryFunction>(platform::GetProcAddress(module, "bcount"));
    return module;
}

// A new Lua state whose global bcount calls the peer's entry.
inline lua_State* NewComponentLuaState(ComponentLuaPeer& peer) {
    lua_State* lua = luaL_newstate();
    lua_pushlightuserdata(lua, &peer);
    lua_pushcclosure(lua, CallComponentLuaPeer, 1);
    lua_setglobal(lua, "bcount");
    return lua;
}
#endif
