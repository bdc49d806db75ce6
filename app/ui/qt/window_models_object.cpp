#include "app/ui/qt/window_models_object.hpp"

#include <QQmlEngine>

namespace quarnel::ui::qt {
namespace {

// Where an engine keeps the models published on it; a dynamic property, so that two engines
// (the snapshot programs make one a scene) each keep their own.
constexpr const char* kPublishedModels = "quarnelWindowModels";

WindowModelsObject* publishedObject(QQmlEngine& engine) {
  return qobject_cast<WindowModelsObject*>(engine.property(kPublishedModels).value<QObject*>());
}

}  // namespace

WindowModelsObject::WindowModelsObject(const WindowModels& models, QObject* parent) : QObject(parent), models_(models) {}

WindowModelsObject* WindowModelsObject::create(QQmlEngine* engine, QJSEngine*) {
  if (auto* published = publishedObject(*engine)) return published;
  // Nothing published: QML owns this empty one and every model on it reads as null.
  return new WindowModelsObject(WindowModels{});
}

void WindowModelsObject::install(QQmlEngine& engine, const WindowModels& models) {
  auto* object = new WindowModelsObject(models, &engine);
  QJSEngine::setObjectOwnership(object, QJSEngine::CppOwnership);
  engine.setProperty(kPublishedModels, QVariant::fromValue<QObject*>(object));
}

const WindowModels* WindowModelsObject::published(QQmlEngine& engine) {
  auto* object = publishedObject(engine);
  return object ? &object->models_ : nullptr;
}

}  // namespace quarnel::ui::qt
