# The course world: its object, its loading, the optimized course stream and the course
# memory pack; their sources and their tests.
target_sources(mv2_engine_world PRIVATE
  mem_file_system.cpp
  mem_pack.cpp
  optimized_stream.cpp
)

mv2_add_test(engine_world_course_files_test
  SOURCES
    tests/mem_file_system_test.cpp
    tests/optimized_stream_test.cpp
  LIBS mv2_engine_world mv2_coursegen)
