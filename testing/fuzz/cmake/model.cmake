# The test and step document loader of the test document model.
quarnel_add_fuzzer(model_document_fuzz ${CMAKE_CURRENT_SOURCE_DIR}/model_document_fuzz.cpp LIBS quarnel_model)
