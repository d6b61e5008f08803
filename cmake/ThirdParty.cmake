# Placeholder until the source dependencies are wired in.
add_custom_target(lua_float)
