# The effect files of the shader pipeline and the shadow passes are built into the
# engine library: each becomes a raw string of an include that the library compiles.
# Editing a file here reconfigures the build.
set(mv2_world_effects Terrain SelfLit pssm ShadowCaster d3dmesh)
set(mv2_effect_include "struct BuiltInEffect {\n    const char* name;\n    const char* text;\n};\n")
string(APPEND mv2_effect_include "const BuiltInEffect kBuiltInEffects[] = {\n")
foreach(effect ${mv2_world_effects})
  set(effect_file ${CMAKE_CURRENT_SOURCE_DIR}/shaders/${effect}.fx)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${effect_file})
  file(READ ${effect_file} effect_text)
  string(APPEND mv2_effect_include "    {\"${effect}\", R\"mv2fx(${effect_text})mv2fx\"},\n")
endforeach()
string(APPEND mv2_effect_include "};\n")
set(mv2_effect_include_dir ${CMAKE_CURRENT_BINARY_DIR}/built_in_effects)
file(WRITE ${mv2_effect_include_dir}/shader_pipeline_effect_texts.inc.new "${mv2_effect_include}")
# Copied only when it changed, so that a reconfigure does not rebuild the library.
configure_file(${mv2_effect_include_dir}/shader_pipeline_effect_texts.inc.new
               ${mv2_effect_include_dir}/shader_pipeline_effect_texts.inc COPYONLY)
target_include_directories(mv2_engine_world PRIVATE ${mv2_effect_include_dir})
