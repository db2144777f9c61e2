# The course world: its object, its loading, the optimized course stream and the course
# memory pack; their sources and their tests.
target_sources(mv2_engine_world PRIVATE
  course_callbacks.cpp
  course_files.cpp
  course_loader.cpp
  course_loader_blocks.cpp
  course_loader_dressing.cpp
  course_loader_props.cpp
  course_loader_traffic.cpp
  course_loader_trees.cpp
  course_loader_worlds.cpp
  course_splines.cpp
  course_trees.cpp
  ei_terrain.cpp
  ei_terrain_frame.cpp
  ei_terrain_pipeline.cpp
  ei_terrain_render.cpp
  ei_terrain_traffic.cpp
  ei_terrain_trees.cpp
  ei_terrain_water.cpp
  mem_file_system.cpp
  mem_pack.cpp
  optimized_stream.cpp
)
target_link_libraries(mv2_engine_world PUBLIC mv2_physics mv2_engine_water)
# The course world's traffic and riders (engine/riders) and the world's helpers they use
# call each other: the linker scans the pair more than twice.
set_property(TARGET mv2_engine_world PROPERTY LINK_INTERFACE_MULTIPLICITY 4)

mv2_add_test(engine_world_course_files_test
  SOURCES
    tests/mem_file_system_test.cpp
    tests/optimized_stream_test.cpp
  LIBS mv2_engine_world mv2_coursegen)
mv2_add_test(engine_world_course_loading_test
  SOURCES
    tests/course_loading_test.cpp
    tests/course_world_test.cpp
    tests/course_frame_test.cpp
    tests/course_traffic_test.cpp
    tests/course_splines_test.cpp
    tests/fake_render_engine.cpp
  LIBS mv2_engine_world mv2_coursegen ENV ${MV2_GPU_TEST_ENV})
if(TARGET engine_world_course_loading_test)
  target_compile_definitions(engine_world_course_loading_test PRIVATE
    MV2_FONT_FOLDER="${CMAKE_SOURCE_DIR}/platform/ui2d/fonts/"
    MV2_WATER_DATA="${CMAKE_SOURCE_DIR}/engine/RWWater/data")
endif()
