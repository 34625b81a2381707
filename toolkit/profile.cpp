// The settings file on QSettings in INI form, in the folder QStandardPaths names for configuration.
#include "toolkit/profile.h"

#include <QCoreApplication>
#include <QSettings>
#include <QStandardPaths>

namespace {

// Reads and writes named settings through a QSettings object made afresh in each call from the
// path worked out at that moment, so no state is held between calls. Reads and writes build the
// key in the same way, and values are stored as bytes. A single write is passed on as a batch of
// one, so it shares the batch's removal of empty values and its check of the result.
QString ProfileFolderName() {
  QString name = QCoreApplication::applicationName().toLower();
  return name.isEmpty() ? QStringLiteral("fylex") : name;
}

QString ProfilePath() {
  const QString folder = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
  return folder + QLatin1Char('/') + ProfileFolderName() + QLatin1Char('/') + ProfileFolderName() +
         QStringLiteral(".conf");
}

// Section "Window" and key "Width" give "Window/Width"; the INI format turns the part before the
// slash into the group heading.
QString KeyOf(const std::string& section, const std::string& key) {
  return QString::fromStdString(section) + QLatin1Char('/') + QString::fromStdString(key);
}

}  // namespace

std::string GetProfileFileName() { return ProfilePath().toStdString(); }

std::string GetProfileString(const std::string& section, const std::string& key,
                             const std::string& fallback) {
  QSettings settings(ProfilePath(), QSettings::IniFormat);
  const QVariant value = settings.value(KeyOf(section, key));
  // A key that is present answers its own value, even an empty one; the fallback serves only a
  // missing key.
  return value.isValid() ? value.toByteArray().toStdString() : fallback;
}

std::vector<std::string> GetProfileStrings(const std::string& section, const std::vector<std::string>& keys) {
  QSettings settings(ProfilePath(), QSettings::IniFormat);
  std::vector<std::string> values;
  values.reserve(keys.size());
  for (const std::string& key : keys) {
    const QVariant value = settings.value(KeyOf(section, key));
    values.push_back(value.isValid() ? value.toByteArray().toStdString() : std::string());
  }
  return values;
}

BOOL WriteProfileStrings(const std::string& section,
                         const std::vector<std::pair<std::string, std::string>>& values) {
  QSettings settings(ProfilePath(), QSettings::IniFormat);
  for (const auto& [key, value] : values) {
    if (value.empty()) {
      settings.remove(KeyOf(section, key));
    } else {
      // Kept as bytes, so that a path that is no valid UTF-8 comes back unchanged.
      settings.setValue(KeyOf(section, key), QByteArray(value.data(), static_cast<qsizetype>(value.size())));
    }
  }
  // setValue and remove change the settings in memory; without this call status() would be read
  // before the write had been tried.
  settings.sync();
  return settings.status() == QSettings::NoError ? TRUE : FALSE;
}

BOOL WriteProfileString(const std::string& section, const std::string& key, const std::string& value) {
  return WriteProfileStrings(section, {{key, value}});
}
