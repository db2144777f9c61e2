# Scene objects, animated trees, the shader pipeline with its projected shadows and the
# shadow maps: their sources, their built-in effects and their tests.
target_sources(mv2_engine_world PRIVATE
  animated_trees.cpp
  scene_object.cpp
  scene_object_motion.cpp
  shader_pipeline.cpp
  shader_pipeline_effects.cpp
  shader_pipeline_helpers.cpp
  shader_pipeline_projected_shadow.cpp
  shadow_maps.cpp
)
target_link_libraries(mv2_engine_world PUBLIC mv2_engine_riders)
include(shaders/built_in_effects.cmake)

mv2_add_test(engine_world_shader_pipeline_test
  SOURCES
    tests/shader_pipeline_test.cpp
    tests/shader_pipeline_shadow_test.cpp
    tests/shadow_maps_test.cpp
    tests/fake_render_engine.cpp
  LIBS mv2_engine_world ENV ${MV2_GPU_TEST_ENV})
mv2_add_test(engine_world_props_test
  SOURCES
    tests/scene_object_test.cpp
    tests/animated_trees_test.cpp
    tests/fake_render_engine.cpp
  LIBS mv2_engine_world mv2_coursegen ENV ${MV2_GPU_TEST_ENV})
if(MV2_BUILD_TESTS)
  foreach(test engine_world_shader_pipeline_test engine_world_props_test)
    target_compile_definitions(${test} PRIVATE
      MV2_FONT_FOLDER="${CMAKE_SOURCE_DIR}/platform/ui2d/fonts/"
      MV2_WORLD_TEST_DATA="${CMAKE_CURRENT_SOURCE_DIR}/tests/data/")
  endforeach()
endif()
