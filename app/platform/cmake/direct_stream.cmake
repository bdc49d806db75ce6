# Live frame streaming from devices: its own library in direct_stream/.
add_subdirectory(${CMAKE_CURRENT_LIST_DIR}/../direct_stream ${CMAKE_CURRENT_BINARY_DIR}/direct_stream)
