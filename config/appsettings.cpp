/*
 * Keeps settings in an INI file through QSettings, or in memory when the existing file cannot be
 * used. load() decides which at construction: either m_settings is set, or it stays null and
 * m_problem says why. Without m_settings the getters and setters work on m_memory, reload() does
 * nothing and save() throws. Setters only mark m_unsaved; save() prepares the file, syncs it and
 * reads it back to confirm the write.
 */
#include "appsettings.h"

#include "error.h"
#include "regularfile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QSettings>

namespace colvetra {

namespace {

const QString kFormatKey = QStringLiteral("geral/formato");
// A token each save writes, found again in the file's bytes: proof the file took the save.
const QString kSaveKey = QStringLiteral("geral/gravacao");

QString readError(const QString &file, const QString &cause)
{
    return QStringLiteral("Não foi possível ler o arquivo \"%1\": %2.")
        .arg(QDir::toNativeSeparators(file), cause);
}

} // namespace

AppSettings::AppSettings(const QString &file) : m_file(file)
{
    load();
}

AppSettings::~AppSettings() = default;

void AppSettings::load()
{
    const QFileInfo info(m_file);
    // exists() is false for a dangling link; isSymLink() sends it through the checks too, instead
    // of letting it pass for a new file.
    if (info.exists() || info.isSymLink()) {
        QByteArray bytes;
        try {
            // This read applies the size limit and gives the cause of a failure; QSettings then
            // reads the file for itself. The bytes serve below only to tell a blank file from one
            // with content.
            bytes = regularfile::read(m_file, kReadLimit,
                                      QStringLiteral("passa de %1 MiB, grande demais para um "
                                                     "arquivo de configurações")
                                          .arg(kReadLimit / (1024 * 1024)));
        } catch (const Error &error) {
            m_problem = error.text();
            return;
        }
        // Held in a local until the checks pass: an early return drops it and leaves m_settings
        // null, so later changes go to m_memory and not to this file.
        auto settings = std::make_unique<QSettings>(m_file, QSettings::IniFormat);
        const int format = settings->value(kFormatKey).toInt();
        if (settings->status() != QSettings::NoError) {
            m_problem = readError(m_file, QStringLiteral("não é um arquivo de configurações "
                                                         "(INI) válido"));
            return;
        }
        // A missing key or one that is no number gives format 0. That is accepted for a blank
        // file, such as the one prepareFile() creates; a file with content needs a format from 1
        // to kFormat.
        if (!bytes.trimmed().isEmpty() && format <= 0) {
            m_problem = readError(m_file, QStringLiteral("não é um arquivo de configurações "
                                                         "do Colvetra (falta geral/formato)"));
            return;
        }
        if (format > kFormat) {
            m_problem = readError(m_file, QStringLiteral("foi gravado por uma versão mais nova "
                                                         "do Colvetra (formato %1)")
                                              .arg(format));
            return;
        }
        m_settings = std::move(settings);
        return;
    }
    // No file is no problem: the settings start empty, and prepareFile() creates the file later.
    m_settings = std::make_unique<QSettings>(m_file, QSettings::IniFormat);
}

QString AppSettings::problemMessage() const
{
    if (m_problem.isEmpty())
        return QString();
    return m_problem +
           QStringLiteral("\n\nO Colvetra usa as configurações de fábrica e não grava nada "
                          "nesse arquivo até que ele seja corrigido ou removido: as mudanças "
                          "feitas agora (repetidoras, preferências) valem só até o programa "
                          "fechar.");
}

QVariant AppSettings::value(const QString &key, const QVariant &fallback) const
{
    if (!m_settings)
        return m_memory.value(key, fallback);
    return m_settings->value(key, fallback);
}

void AppSettings::setValue(const QString &key, const QVariant &value)
{
    if (!m_settings) {
        m_memory.insert(key, value);
        return;
    }
    m_settings->setValue(key, value);
    // Tells reload() that its sync() will write as well as read.
    m_unsaved = true;
}

QList<QVariantMap> AppSettings::list(const QString &name) const
{
    if (!m_settings) {
        QList<QVariantMap> items;
        // In memory a list is a QVariantList of maps under its name, as setList() stores it.
        for (const QVariant &item : m_memory.value(name).toList())
            items << item.toMap();
        return items;
    }
    QList<QVariantMap> items;
    const int size = m_settings->beginReadArray(name);
    for (int i = 0; i < size; ++i) {
        // From here childKeys() and value() see only item i. Indexes count from 0 here, though the
        // file numbers its items from 1.
        m_settings->setArrayIndex(i);
        QVariantMap item;
        for (const QString &key : m_settings->childKeys())
            item.insert(key, m_settings->value(key));
        items << item;
    }
    m_settings->endArray();
    return items;
}

void AppSettings::setList(const QString &name, const QList<QVariantMap> &items)
{
    if (!m_settings) {
        QVariantList stored;
        for (const QVariantMap &item : items)
            stored << item;
        m_memory.insert(name, stored);
        return;
    }
    m_unsaved = true;
    // Without this, going from three items to two would leave the third's keys in the file, and a
    // key dropped from an item would stay.
    m_settings->remove(name);
    m_settings->beginWriteArray(name, int(items.size()));
    for (int i = 0; i < items.size(); ++i) {
        m_settings->setArrayIndex(i);
        for (auto it = items.at(i).begin(); it != items.at(i).end(); ++it) {
            // A value whose toString() is empty is not written, so list() returns the item without
            // that key. The item still counts in the size given above, even with no keys left.
            if (!it.value().toString().isEmpty())
                m_settings->setValue(it.key(), it.value());
        }
    }
    m_settings->endArray();
}

void AppSettings::reload()
{
    if (!m_settings)
        return;
    // QSettings writes what is not saved yet as it reads: a save that failed before is tried
    // again, into a private file.
    if (m_unsaved) {
        try {
            prepareFile();
        } catch (const Error &) {
            // The next save() tells it.
        }
    }
    m_settings->sync();
    // After a failed sync m_unsaved stays set, so the next reload() tries the write again.
    if (m_unsaved && m_settings->status() == QSettings::NoError) {
        QFile::setPermissions(m_file, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        m_unsaved = false;
    }
}

void AppSettings::prepareFile()
{
    // The folder and the file are the user's alone from their creation on (save() sets the
    // file's again after QSettings replaced it).
    const QFileInfo info(m_file);
    const QString folder = info.absolutePath();
    if (!QFileInfo::exists(folder)) {
        if (!QDir().mkpath(folder))
            throwWriteError(QStringLiteral("a pasta \"%1\" não pôde ser criada")
                                .arg(QDir::toNativeSeparators(folder)));
        // Only a folder made here has its permissions set; one that exists keeps its own.
        QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                          QFileDevice::ExeOwner);
    }
    if (!info.exists() && !info.isSymLink()) {
        QFile created(m_file);
        // NewOnly makes open() fail, instead of emptying the file, if one appeared since the test
        // above. The new file stays empty until QSettings writes it.
        if (!created.open(QIODevice::WriteOnly | QIODevice::NewOnly,
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner))
            throwWriteError(QString());
    }
}

void AppSettings::throwWriteError(const QString &cause) const
{
    QString text;
    // A cause given by the caller is used as it stands. With an empty one, checkWritable() is run
    // for the Error it throws, and a message without a cause is left for when it finds nothing
    // wrong.
    if (!cause.isEmpty()) {
        text = QStringLiteral("Não foi possível gravar o arquivo \"%1\": %2.")
                   .arg(QDir::toNativeSeparators(m_file), cause);
    } else {
        // The checks every file the program writes gets name the cause best.
        try {
            regularfile::checkWritable(m_file, regularfile::WriteMode::Replace);
            text = QStringLiteral("Não foi possível gravar o arquivo \"%1\".")
                       .arg(QDir::toNativeSeparators(m_file));
        } catch (const Error &error) {
            text = error.text();
        }
    }
    throw Error(text + QStringLiteral("\n\nA mudança vale só até o programa fechar."));
}

void AppSettings::save()
{
    if (!m_settings)
        throw Error(m_problem + QStringLiteral("\n\nNada foi gravado nele: a mudança vale só "
                                               "até o programa fechar."));
    prepareFile();
    // New for each save, so a token left in the file by an earlier save cannot pass the test at
    // the end.
    const QString token = QString::number(QRandomGenerator::global()->generate64(), 16);
    m_settings->setValue(kFormatKey, kFormat);
    m_settings->setValue(kSaveKey, token);
    m_settings->sync();
    if (m_settings->status() != QSettings::NoError)
        throwWriteError(QString());
    // QSettings replaces the file with a new one of the default permissions, in a folder only
    // the user reaches.
    QFile::setPermissions(m_file, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    m_unsaved = false;
    QByteArray bytes;
    try {
        // The text for a file too large can be empty: the Error is replaced by the message below.
        bytes = regularfile::read(m_file, kReadLimit, QString());
    } catch (const Error &) {
        throwWriteError(QStringLiteral("o arquivo gravado não pôde ser lido de volta"));
    }
    // The INI format writes the key under its group as gravacao=token, and hex digits need no
    // quotes or escapes, so a plain search of the bytes finds it.
    if (!bytes.contains(QStringLiteral("gravacao=%1").arg(token).toLatin1()))
        throwWriteError(QStringLiteral("o arquivo não mudou"));
}

} // namespace colvetra
