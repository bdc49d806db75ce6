# Loading and saving test documents of the test document model.
quarnel_add_benchmark(model_bench SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/model_bench.cpp LIBS quarnel_model)
