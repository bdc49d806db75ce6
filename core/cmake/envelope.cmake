# Validation findings and the result envelope that carries them back to the agent.
target_sources(quarnel_core PRIVATE
  ${CMAKE_CURRENT_SOURCE_DIR}/validation_issue.cpp
)
