<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ru" sourcelanguage="en">
<context>
    <name>AboutWindow</name>
    <message>
        <source>Click here for version details</source>
        <translation>Подробнее о версии</translation>
    </message>
    <message>
        <source>Strevix powered by Zelmora</source>
        <translation>Strevix на платформе Zelmora</translation>
    </message>
    <message>
        <source>Version: </source>
        <translation>Версия: </translation>
    </message>
</context>
<context>
    <name>Application</name>
    <message>
        <source>Try Again</source>
        <translation>Повторить</translation>
    </message>
    <message>
        <source>Continue</source>
        <translation>Продолжить</translation>
    </message>
</context>
<context>
    <name>AudioMixerLine</name>
    <message>
        <source>Delete audio source</source>
        <translation>Удалить источник звука</translation>
    </message>
    <message>
        <source>Select audio sources</source>
        <translation>Выбрать источники звука</translation>
    </message>
    <message>
        <source>Mute</source>
        <translation>Выключить звук</translation>
    </message>
    <message>
        <source>No device chosen</source>
        <translation>Устройство не выбрано</translation>
    </message>
    <message>
        <source>Device missing or cannot be opened</source>
        <translation>Устройство не найдено или не открывается</translation>
    </message>
    <message>
        <source>Not used in camera mode with AUTO MIX</source>
        <translation>Не используется в режиме камеры с АВТОМИКСОМ</translation>
    </message>
    <message>
        <source>Muted by you</source>
        <translation>Звук выключен вами</translation>
    </message>
</context>
<context>
    <name>AudioMixerWindow</name>
    <message>
        <source>AUDIO MIXER</source>
        <translation>МИКШЕР</translation>
    </message>
    <message>
        <source>MASTER</source>
        <translation>ОБЩИЙ</translation>
    </message>
    <message>
        <source>MUTE</source>
        <translation>ВЫКЛ.</translation>
    </message>
    <message>
        <source>dB</source>
        <translation>дБ</translation>
    </message>
    <message>
        <source>-dB</source>
        <translation>-дБ</translation>
    </message>
    <message>
        <source>+dB</source>
        <translation>+дБ</translation>
    </message>
    <message>
        <source>ADD SOURCE</source>
        <translation>ДОБАВИТЬ</translation>
    </message>
    <message>
        <source>AUTO MIX</source>
        <translation>АВТОМИКС</translation>
    </message>
    <message>
        <source>When Auto-mix is on, Camera mode would broadcast only the Certified Device audio input (or the system&apos;s Default Audio Device input if no Certified Device is connected)</source>
        <translation>При включённом автомиксе в режиме камеры в эфир идёт только звук сертифицированного устройства (или системного устройства по умолчанию, если сертифицированное не подключено)</translation>
    </message>
    <message>
        <source>Headphone monitor</source>
        <translation>Контроль в наушниках</translation>
    </message>
    <message>
        <source>Mono mode</source>
        <translation>Режим моно</translation>
    </message>
    <message>
        <source>Sum</source>
        <translation>Сумма</translation>
    </message>
    <message>
        <source>Average</source>
        <translation>Среднее</translation>
    </message>
    <message>
        <source>Left</source>
        <translation>Левый</translation>
    </message>
    <message>
        <source>Right</source>
        <translation>Правый</translation>
    </message>
    <message>
        <source>Select audio sources</source>
        <translation>Выбрать источники звука</translation>
    </message>
    <message>
        <source>No more audio sources can be added.</source>
        <translation>Больше источников звука добавить нельзя.</translation>
    </message>
    <message>
        <source>This audio device already exists!</source>
        <translation>Это звуковое устройство уже добавлено!</translation>
    </message>
    <message>
        <source>You cannot delete all audio sources.||If you want no audio, you can use the master||volume to mute it.</source>
        <translation>Нельзя удалить все источники звука.||Чтобы убрать звук, выключите его||общей громкостью.</translation>
    </message>
    <message>
        <source>Warning</source>
        <translation>Внимание</translation>
    </message>
</context>
<context>
    <name>AudioNotice</name>
    <message>
        <source>The sound of the show is lost: a sound device or the sound server went away.||The show goes on with silence until the sound is back.</source>
        <translation>Звук трансляции пропал: звуковое устройство или звуковой сервер недоступны.||Трансляция продолжается в тишине, пока звук не вернётся.</translation>
    </message>
    <message>
        <source>The sound of the show is back.</source>
        <translation>Звук трансляции вернулся.</translation>
    </message>
</context>
<context>
    <name>BroadcastDialogCommander</name>
    <message>
        <source>Initialize Broadcasting Window</source>
        <translation>Подготовка окна трансляции</translation>
    </message>
    <message>
        <source>CPU ABOVE 80%</source>
        <translation>ЦП ЗАГРУЖЕН БОЛЕЕ 80%</translation>
    </message>
    <message>
        <source>TRY CLOSING OTHER APP</source>
        <translation>ЗАКРОЙТЕ ДРУГИЕ ПРОГРАММЫ</translation>
    </message>
    <message>
        <source>OR STOP AND LOWER CPU QUALITY</source>
        <translation>ИЛИ СНИЗЬТЕ КАЧЕСТВО</translation>
    </message>
    <message>
        <source>INTERNET TO SLOW FOR QUALITY</source>
        <translation>МЕДЛЕННЫЙ ИНТЕРНЕТ</translation>
    </message>
    <message>
        <source>AVOID SHARED CONNECTIONS</source>
        <translation>НЕ ДЕЛИТЕ ПОДКЛЮЧЕНИЕ</translation>
    </message>
    <message>
        <source>OR STOP AND LOWER QUALITY</source>
        <translation>ИЛИ СНИЗЬТЕ КАЧЕСТВО</translation>
    </message>
    <message>
        <source>LOST INTERNET CONNECTION</source>
        <translation>НЕТ СВЯЗИ С ИНТЕРНЕТОМ</translation>
    </message>
    <message>
        <source>ATTEMPTING TO RECONNECT</source>
        <translation>ПЕРЕПОДКЛЮЧЕНИЕ</translation>
    </message>
    <message>
        <source>LOCAL MP4 STILL RECORDING</source>
        <translation>ЗАПИСЬ MP4 ЕЩЁ ИДЁТ</translation>
    </message>
    <message>
        <source>PERFECT STREAMING</source>
        <translation>ЭФИР ИДЁТ ОТЛИЧНО</translation>
    </message>
</context>
<context>
    <name>BroadcastWindow</name>
    <message>
        <source>Frames per second on air</source>
        <translation>Кадров в секунду в эфире</translation>
    </message>
    <message>
        <source>Bitrate on air, in kbit/s</source>
        <translation>Битрейт в эфире, кбит/с</translation>
    </message>
    <message>
        <source>Processor load, in percent</source>
        <translation>Загрузка процессора, %</translation>
    </message>
    <message>
        <source>STOP</source>
        <translation>СТОП</translation>
    </message>
    <message>
        <source>MIXER</source>
        <translation>МИКШЕР</translation>
    </message>
    <message>
        <source>MINIMIZE</source>
        <translation>СВЕРНУТЬ</translation>
    </message>
    <message>
        <source>ZOOM IN</source>
        <translation>БЛИЖЕ</translation>
    </message>
    <message>
        <source>ZOOM OUT</source>
        <translation>ДАЛЬШЕ</translation>
    </message>
    <message>
        <source>3D MIX</source>
        <translation>3D</translation>
    </message>
    <message>
        <source>2D MIX</source>
        <translation>2D</translation>
    </message>
    <message>
        <source>SCREEN</source>
        <translation>ЭКРАН</translation>
    </message>
    <message>
        <source>CAMERA</source>
        <translation>КАМЕРА</translation>
    </message>
</context>
<context>
    <name>CamPropertiesWindow</name>
    <message>
        <source>CAM PROPERTIES</source>
        <translation>СВОЙСТВА КАМЕРЫ</translation>
    </message>
    <message>
        <source>Size</source>
        <translation>Размер</translation>
    </message>
    <message>
        <source>Color Space</source>
        <translation>Цвета</translation>
    </message>
    <message>
        <source>SAVE</source>
        <translation>СОХРАНИТЬ</translation>
    </message>
    <message>
        <source>CANCEL</source>
        <translation>ОТМЕНА</translation>
    </message>
    <message>
        <source>The camera gives %1 fps, the quality %2 fps</source>
        <translation>Камера: %1 кадр/с, качество: %2 кадр/с</translation>
    </message>
</context>
<context>
    <name>ColorCorrectionWindow</name>
    <message>
        <source>Enable Color Correction</source>
        <translation>Цветокоррекция</translation>
    </message>
    <message>
        <source>COLOR CORRECTION</source>
        <translation>ЦВЕТОКОРРЕКЦИЯ</translation>
    </message>
    <message>
        <source>video level</source>
        <translation>уровень видео</translation>
    </message>
    <message>
        <source>luma level</source>
        <translation>яркость</translation>
    </message>
    <message>
        <source>chroma level</source>
        <translation>цветность</translation>
    </message>
    <message>
        <source>chroma shift</source>
        <translation>сдвиг цвета</translation>
    </message>
</context>
<context>
    <name>CroppingWinBox</name>
    <message>
        <source>Left</source>
        <translation>Слева</translation>
    </message>
    <message>
        <source>Top</source>
        <translation>Сверху</translation>
    </message>
    <message>
        <source>Right</source>
        <translation>Справа</translation>
    </message>
    <message>
        <source>Bottom</source>
        <translation>Снизу</translation>
    </message>
    <message>
        <source>SAVE</source>
        <translation>СОХРАНИТЬ</translation>
    </message>
    <message>
        <source>CANCEL</source>
        <translation>ОТМЕНА</translation>
    </message>
</context>
<context>
    <name>DebugSettingsWindow</name>
    <message>
        <source>Entry point</source>
        <translation>Точка входа</translation>
    </message>
    <message>
        <source>Stream name</source>
        <translation>Имя потока</translation>
    </message>
    <message>
        <source>User name</source>
        <translation>Имя</translation>
    </message>
    <message>
        <source>Password</source>
        <translation>Пароль</translation>
    </message>
    <message>
        <source>Frame limit</source>
        <translation>Предел кадров</translation>
    </message>
    <message>
        <source>Image dump folder</source>
        <translation>Папка кадров</translation>
    </message>
    <message>
        <source>Drop BM frames</source>
        <translation>Сброс кадров BM</translation>
    </message>
    <message>
        <source>Show crash menu item</source>
        <translation>Пункт меню «Сбой»</translation>
    </message>
    <message>
        <source>Automatically restart on error</source>
        <translation>Перезапуск при ошибке</translation>
    </message>
    <message>
        <source>SAVE</source>
        <translation>СОХРАНИТЬ</translation>
    </message>
    <message>
        <source>CANCEL</source>
        <translation>ОТМЕНА</translation>
    </message>
    <message>
        <source>Akamai settings:</source>
        <translation>Настройки Akamai:</translation>
    </message>
</context>
<context>
    <name>DeviceConfInputItemWidget</name>
    <message>
        <source>Left</source>
        <translation>Левый</translation>
    </message>
    <message>
        <source>Right</source>
        <translation>Правый</translation>
    </message>
</context>
<context>
    <name>DeviceConfigWnd</name>
    <message>
        <source>VIDEO INPUT PREVIEW</source>
        <translation>ПРОСМОТР ВИДЕОВХОДА</translation>
    </message>
    <message>
        <source>AUDIO INPUT PREVIEW</source>
        <translation>ПРОСМОТР АУДИОВХОДА</translation>
    </message>
    <message>
        <source>Select Video Input</source>
        <translation>Видеовход</translation>
    </message>
    <message>
        <source>Select Audio Input</source>
        <translation>Аудиовход</translation>
    </message>
    <message>
        <source>CAPTURE DEVICE CONFIGURATION</source>
        <translation>НАСТРОЙКА УСТРОЙСТВА ЗАХВАТА</translation>
    </message>
    <message>
        <source>CANCEL</source>
        <translation>ОТМЕНА</translation>
    </message>
    <message>
        <source>FINISH</source>
        <translation>ГОТОВО</translation>
    </message>
    <message>
        <source>%1 Configuration</source>
        <translation>Настройка: %1</translation>
    </message>
</context>
<context>
    <name>EditHotKey</name>
    <message>
        <source>No shortcut</source>
        <translation>Нет</translation>
    </message>
    <message>
        <source>Disable shortcut key</source>
        <translation>Отключить клавишу</translation>
    </message>
    <message>
        <source>Reset to default</source>
        <translation>По умолчанию</translation>
    </message>
</context>
<context>
    <name>FileDownloader</name>
    <message>
        <source>File downloader error</source>
        <translation>Ошибка загрузки файла</translation>
    </message>
    <message>
        <source>Error opening save file: </source>
        <translation>Не удалось открыть файл для записи: </translation>
    </message>
    <message>
        <source>Only http and https addresses are downloaded: </source>
        <translation>Загружаются только адреса http и https: </translation>
    </message>
    <message>
        <source>Error writing to file: </source>
        <translation>Ошибка записи в файл: </translation>
    </message>
</context>
<context>
    <name>GameHud</name>
    <message>
        <source>Waiting for user input</source>
        <translation>Ожидание действий</translation>
    </message>
    <message>
        <source>CPU ABOVE 80%</source>
        <translation>ЦП ЗАГРУЖЕН БОЛЕЕ 80%</translation>
    </message>
    <message>
        <source>TRY CLOSING OTHER APPS</source>
        <translation>ЗАКРОЙТЕ ДРУГИЕ ПРОГРАММЫ</translation>
    </message>
    <message>
        <source>OR STOP AND LOWER QUALITY</source>
        <translation>ИЛИ СНИЗЬТЕ КАЧЕСТВО</translation>
    </message>
    <message>
        <source>INTERNET TOO SLOW FOR QUALITY</source>
        <translation>МЕДЛЕННЫЙ ИНТЕРНЕТ</translation>
    </message>
    <message>
        <source>AVOID SHARED CONNECTIONS</source>
        <translation>НЕ ДЕЛИТЕ ПОДКЛЮЧЕНИЕ</translation>
    </message>
    <message>
        <source>LOST INTERNET CONNECTION</source>
        <translation>НЕТ СВЯЗИ С ИНТЕРНЕТОМ</translation>
    </message>
    <message>
        <source>ATTEMPTING TO RECONNECT</source>
        <translation>ПЕРЕПОДКЛЮЧЕНИЕ</translation>
    </message>
    <message>
        <source>LOCAL MP4 STILL RECORDING</source>
        <translation>ЗАПИСЬ MP4 ЕЩЁ ИДЁТ</translation>
    </message>
    <message>
        <source>PERFECT STREAMING</source>
        <translation>ЭФИР ИДЁТ ОТЛИЧНО</translation>
    </message>
    <message>
        <source>Kbps</source>
        <translation>кбит/с</translation>
    </message>
    <message>
        <source>FPS</source>
        <translation>К/С</translation>
    </message>
    <message>
        <source>CPU %</source>
        <translation>ЦП %</translation>
    </message>
    <message>
        <source>MAIN CONTROLS</source>
        <translation>УПРАВЛЕНИЕ</translation>
    </message>
    <message>
        <source>CAMERA MODES</source>
        <translation>РЕЖИМЫ КАМЕРЫ</translation>
    </message>
    <message>
        <source>Recent Chat Messages</source>
        <translation>Последние сообщения чата</translation>
    </message>
    <message>
        <source>Status message</source>
        <translation>Сообщение</translation>
    </message>
    <message>
        <source>Error</source>
        <translation>Ошибка</translation>
    </message>
    <message>
        <source>START: </source>
        <translation>СТАРТ: </translation>
    </message>
    <message>
        <source>STOP: </source>
        <translation>СТОП: </translation>
    </message>
    <message>
        <source>HIDE HUD: </source>
        <translation>СКРЫТЬ HUD: </translation>
    </message>
    <message>
        <source>SWITCH HUD: </source>
        <translation>ВИД HUD: </translation>
    </message>
    <message>
        <source>CAM-ONLY: </source>
        <translation>КАМЕРА: </translation>
    </message>
    <message>
        <source>GAME-ONLY: </source>
        <translation>ИГРА: </translation>
    </message>
    <message>
        <source>2D MIX: </source>
        <translation>2D: </translation>
    </message>
    <message>
        <source>3D MIX: </source>
        <translation>3D: </translation>
    </message>
    <message>
        <source>Start: </source>
        <translation>Старт: </translation>
    </message>
    <message>
        <source>Show HUD: </source>
        <translation>Показать HUD: </translation>
    </message>
    <message>
        <source>Stopping</source>
        <translation>Остановка</translation>
    </message>
    <message>
        <source>Start</source>
        <translation>Старт</translation>
    </message>
    <message>
        <source>Stop</source>
        <translation>Стоп</translation>
    </message>
    <message>
        <source>Hide HUD</source>
        <translation>Скрыть HUD</translation>
    </message>
    <message>
        <source>Switch HUD</source>
        <translation>Вид HUD</translation>
    </message>
    <message>
        <source>Interactive</source>
        <translation>Интерактив</translation>
    </message>
    <message>
        <source>Cam-only</source>
        <translation>Камера</translation>
    </message>
    <message>
        <source>Game-only</source>
        <translation>Игра</translation>
    </message>
    <message>
        <source>2D Mix</source>
        <translation>2D</translation>
    </message>
    <message>
        <source>3D Mix</source>
        <translation>3D</translation>
    </message>
    <message>
        <source>not set</source>
        <translation>не задана</translation>
    </message>
</context>
<context>
    <name>GlobalCommander</name>
    <message>
        <source>certified</source>
        <translation>сертиф.</translation>
    </message>
    <message>
        <source>You currently have an Akamai</source>
        <translation>У вас настроена резервная</translation>
    </message>
    <message>
        <source>Backup Point configured.</source>
        <translation>точка Akamai (Backup Point).</translation>
    </message>
    <message>
        <source>Initialize Capture Devices</source>
        <translation>Подготовка устройств захвата</translation>
    </message>
    <message>
        <source>Error connecting to server</source>
        <translation>Ошибка подключения к серверу</translation>
    </message>
    <message>
        <source>Error opening camera (it can be busy)</source>
        <translation>Не удалось открыть камеру (она может быть занята)</translation>
    </message>
    <message>
        <source>Capture Card asynhronization detected</source>
        <translation>Карта захвата рассинхронизирована</translation>
    </message>
    <message>
        <source>You computer CPU is not able to encode at the desired quality,||bitrate and frame rate resulting in dropped frames.||Please lower the quality setting and start streaming again. If you are doing double||or triple bit rate encoding, please reduce to the lower number of streams.</source>
        <translation>Процессор не успевает кодировать с выбранным качеством,||битрейтом и частотой кадров: кадры теряются.||Снизьте качество и начните трансляцию снова. Если вы кодируете два||или три потока, уменьшите их число.</translation>
    </message>
    <message>
        <source>Error initialization VP6 encoder</source>
        <translation>Ошибка запуска кодера VP6</translation>
    </message>
    <message>
        <source>Error initialization H264VSofts encoder</source>
        <translation>Ошибка запуска кодера H264VSofts</translation>
    </message>
    <message>
        <source>The sound encoder cannot start with the sound settings of this quality.||Choose the quality again in the settings window.</source>
        <translation>Звуковой кодер не может начать работу с настройками звука этого качества.||Выберите качество заново в окне настроек.</translation>
    </message>
    <message>
        <source>Recording Desktop error</source>
        <translation>Ошибка записи экрана</translation>
    </message>
    <message>
        <source>You have problem with internet connection.||Try to set lower bandwith</source>
        <translation>Проблема с подключением к интернету.||Попробуйте выбрать меньший битрейт</translation>
    </message>
    <message>
        <source>Strevix ran out of memory.||Please close other memory-intensive applications||and restart Strevix</source>
        <translation>Strevix не хватает памяти.||Закройте другие программы, занимающие память,||и перезапустите Strevix</translation>
    </message>
    <message>
        <source>Frame count limit reached</source>
        <translation>Достигнут предел числа кадров</translation>
    </message>
    <message>
        <source>frames</source>
        <translation>кадров</translation>
    </message>
    <message>
        <source>Your preview has been stopped because there is||a time limit on using the preview only mode.||You can click &quot;Go Live&quot; again||to start another preview</source>
        <translation>Просмотр остановлен: время режима||только просмотра ограничено.||Нажмите «В ЭФИР» снова,||чтобы начать новый просмотр</translation>
    </message>
    <message>
        <source>GO LIVE</source>
        <translation>В ЭФИР</translation>
    </message>
    <message>
        <source>To begin game casting, start an OpenGL||game with the launcher, for instance||tools/game/strevix-game glxgears,||and press </source>
        <translation>Чтобы транслировать игру, запустите игру OpenGL||через программу запуска, например||tools/game/strevix-game glxgears,||и нажмите </translation>
    </message>
    <message>
        <source>Game mode can not start because||DirectX testing returned an error</source>
        <translation>Игровой режим не запускается:||проверка DirectX вернула ошибку</translation>
    </message>
    <message>
        <source>It appears that you don&apos;t have any||audio source selected.||Is this intentional?</source>
        <translation>Похоже, не выбран ни один||источник звука.||Так и задумано?</translation>
    </message>
    <message>
        <source>Starting.....</source>
        <translation>Запуск.....</translation>
    </message>
    <message>
        <source>Get Audio Device List</source>
        <translation>Получение списка звуковых устройств</translation>
    </message>
    <message>
        <source>Starting Pin Graph</source>
        <translation>Запуск графа</translation>
    </message>
    <message>
        <source>Stopping.....</source>
        <translation>Остановка.....</translation>
    </message>
    <message>
        <source>Strevix has detected an problem with||DirectX 10 rendering.||Strevix will use OpenGl for 2D/3D mixing</source>
        <translation>Strevix обнаружил проблему||с отрисовкой DirectX 10.||Для микширования 2D/3D будет использован OpenGl</translation>
    </message>
    <message>
        <source>Strevix has detected an problem with OpenGL,||some features are disabled because of||this reason. Updating your video card drivers||might resolve this issue</source>
        <translation>Strevix обнаружил проблему с OpenGL,||поэтому некоторые функции||отключены. Обновление драйверов видеокарты||может её устранить</translation>
    </message>
    <message>
        <source>Strevix has detected an problem with||DirectX 9.||Updating your video card drivers||and DirectX might resolve this issue</source>
        <translation>Strevix обнаружил проблему||с DirectX 9.||Обновление драйверов видеокарты||и DirectX может её устранить</translation>
    </message>
    <message>
        <source>Strevix has detected an problem with||DirectX 10, some features are disabled because||of this reason. Updating your video card drivers||and DirectX might resolve this issue</source>
        <translation>Strevix обнаружил проблему с||DirectX 10, поэтому некоторые функции||отключены. Обновление драйверов видеокарты||и DirectX может её устранить</translation>
    </message>
    <message>
        <source>Strevix has detected problems with your web camera.||We disabled the following web camera(&apos;s):</source>
        <translation>Strevix обнаружил проблемы с веб-камерой.||Отключены следующие веб-камеры:</translation>
    </message>
    <message>
        <source>Initialization</source>
        <translation>Инициализация</translation>
    </message>
    <message>
        <source>Starting ...</source>
        <translation>Запуск ...</translation>
    </message>
    <message>
        <source>Strevix should be restarted||after plugin installation.</source>
        <translation>После установки модуля||перезапустите Strevix.</translation>
    </message>
    <message>
        <source>Plugin installer</source>
        <translation>Установка модуля</translation>
    </message>
    <message>
        <source>Can&apos;t install plugin</source>
        <translation>Не удалось установить модуль</translation>
    </message>
    <message>
        <source>Plugin installer error</source>
        <translation>Ошибка установки модуля</translation>
    </message>
    <message>
        <source>Initialize Mp3 Encoder</source>
        <translation>Подготовка кодера MP3</translation>
    </message>
    <message>
        <source>Starting Audio Encoder</source>
        <translation>Запуск кодера звука</translation>
    </message>
    <message>
        <source>Preparing the about box...</source>
        <translation>Подготовка окна «О программе»...</translation>
    </message>
    <message>
        <source>Error</source>
        <translation>Ошибка</translation>
    </message>
    <message>
        <source>Unable to open web page</source>
        <translation>Не удалось открыть веб-страницу</translation>
    </message>
    <message>
        <source>Initialize Login Window</source>
        <translation>Подготовка окна входа</translation>
    </message>
    <message>
        <source>Invalid password format</source>
        <translation>Недопустимый пароль</translation>
    </message>
    <message>
        <source>Your password must contain only latin letters||and digits.||Please change your password and retry.</source>
        <translation>Пароль может содержать только латинские||буквы и цифры.||Смените пароль и повторите.</translation>
    </message>
    <message>
        <source>Logging in</source>
        <translation>Вход</translation>
    </message>
    <message>
        <source>Waiting for channels list</source>
        <translation>Ожидание списка каналов</translation>
    </message>
    <message>
        <source>Aero found</source>
        <translation>Найдена тема Aero</translation>
    </message>
    <message>
        <source>Your computer is using the Aero scheme,||which lowers the screen broadcasting rate.||Do you want to switch to Basic scheme?</source>
        <translation>На компьютере включена тема Aero,||она снижает частоту трансляции экрана.||Переключиться на упрощённую тему?</translation>
    </message>
    <message>
        <source>Initialize Settings Window</source>
        <translation>Подготовка окна настроек</translation>
    </message>
    <message>
        <source>Target frame rate should be in range %1-%2</source>
        <translation>Частота кадров должна быть в пределах %1-%2</translation>
    </message>
    <message>
        <source>Bitrate should be in range %1-%2</source>
        <translation>Битрейт должен быть в пределах %1-%2</translation>
    </message>
    <message>
        <source>Keyframe interval should be in range %1-%2</source>
        <translation>Интервал ключевых кадров должен быть в пределах %1-%2</translation>
    </message>
    <message>
        <source>Resolution should be in range %1x%2 - %3x%4</source>
        <translation>Разрешение должно быть в пределах %1x%2 - %3x%4</translation>
    </message>
    <message>
        <source>Width and height should be even numbers</source>
        <translation>Ширина и высота должны быть чётными</translation>
    </message>
    <message>
        <source>Hotkeys is duplicate</source>
        <translation>Горячие клавиши повторяются</translation>
    </message>
    <message>
        <source>Warning</source>
        <translation>Внимание</translation>
    </message>
    <message>
        <source>Control game fps value should not||has empty value</source>
        <translation>Частота кадров игры||не может быть пустой</translation>
    </message>
    <message>
        <source>Error opening camera</source>
        <translation>Ошибка открытия камеры</translation>
    </message>
    <message>
        <source>Your camera might be locked||by another program.</source>
        <translation>Камера может быть занята||другой программой.</translation>
    </message>
    <message>
        <source>Strevix does not support||HD mode for DV cameras.||Please change your DV camera to SD.</source>
        <translation>Strevix не поддерживает||режим HD для DV-камер.||Переключите DV-камеру в режим SD.</translation>
    </message>
    <message>
        <source>Save Logs</source>
        <translation>Сохранить журналы</translation>
    </message>
    <message>
        <source>Your logs has been saved to the desktop as||&quot;StrevixLogs.zip&quot;.</source>
        <translation>Журналы сохранены на рабочий стол||в файл &quot;StrevixLogs.zip&quot;.</translation>
    </message>
    <message>
        <source>Warning: Allowing interactive chat in non-certified games might crash your game.||Use with caution.</source>
        <translation>Внимание: интерактивный чат в несертифицированных играх может привести к сбою игры.||Будьте осторожны.</translation>
    </message>
    <message>
        <source>Mix will change according to broadcasting mode.||On Camera mode, broadcast Camera Audio only.||On all other modes, broadcast a 50:50 mix of Camera and Screen Audio sources.</source>
        <translation>Микс зависит от режима трансляции.||В режиме камеры в эфир идёт только звук камеры.||В остальных режимах — смесь звука камеры и экрана 50:50.</translation>
    </message>
    <message>
        <source>Are you sure that you would like to delete||this recording on the Zelmora server?||The file on this computer is kept.</source>
        <translation>Удалить эту запись||с сервера Zelmora?||Файл на этом компьютере останется.</translation>
    </message>
    <message>
        <source>Game mode error</source>
        <translation>Ошибка игрового режима</translation>
    </message>
    <message>
        <source>Test DirectX error</source>
        <translation>Ошибка проверки DirectX</translation>
    </message>
    <message>
        <source>Initialize preview</source>
        <translation>Подготовка просмотра</translation>
    </message>
    <message>
        <source>Initializing preview</source>
        <translation>Подготовка просмотра</translation>
    </message>
    <message>
        <source>Starting H264VSofts Encoder</source>
        <translation>Запуск кодера H264VSofts</translation>
    </message>
    <message>
        <source>Stopping H264VSofts Encoder</source>
        <translation>Остановка кодера H264VSofts</translation>
    </message>
    <message>
        <source>Initialize Main Window</source>
        <translation>Подготовка главного окна</translation>
    </message>
    <message>
        <source>Preview Only (Time Limit)</source>
        <translation>Только просмотр (время ограничено)</translation>
    </message>
    <message>
        <source>Testing DirectX</source>
        <translation>Проверка DirectX</translation>
    </message>
    <message>
        <source>Processing %1%</source>
        <translation>Обработка %1%</translation>
    </message>
    <message>
        <source>No Camera</source>
        <translation>Без камеры</translation>
    </message>
    <message>
        <source>Exit</source>
        <translation>Выход</translation>
    </message>
    <message>
        <source>A broadcast is on air.||Stop it and exit Strevix?</source>
        <translation>Идёт трансляция.||Остановить её и выйти из Strevix?</translation>
    </message>
    <message>
        <source>No sound device could be opened.||Check that the sound server is running||and that a sound capture device is connected.</source>
        <translation>Не удалось открыть ни одно звуковое устройство.||Проверьте, что звуковой сервер запущен||и что устройство записи звука подключено.</translation>
    </message>
    <message>
        <source>Go live without sound?</source>
        <translation>Начать трансляцию без звука?</translation>
    </message>
    <message>
        <source>permission is denied</source>
        <translation>доступ запрещён</translation>
    </message>
    <message>
        <source>it is on a read-only file system</source>
        <translation>она на файловой системе только для чтения</translation>
    </message>
    <message>
        <source>there is no space left on its disk</source>
        <translation>на её диске нет места</translation>
    </message>
    <message>
        <source>the disk quota is used up</source>
        <translation>дисковая квота исчерпана</translation>
    </message>
    <message>
        <source>a file is in the place of a folder of its path</source>
        <translation>на месте папки в её пути лежит файл</translation>
    </message>
    <message>
        <source>its path has too many symbolic links</source>
        <translation>в её пути слишком много символических ссылок</translation>
    </message>
    <message>
        <source>it belongs to another user</source>
        <translation>она принадлежит другому пользователю</translation>
    </message>
    <message>
        <source>a file is in its place</source>
        <translation>на её месте лежит файл</translation>
    </message>
    <message>
        <source>The data folder %1 cannot be written: %2.</source>
        <translation>В папку данных %1 нельзя записать: %2.</translation>
    </message>
    <message>
        <source>Strevix may open only %1 files at once on this system, and a show needs %2:||going live is not possible until the limit is raised.</source>
        <translation>Strevix может открыть в этой системе только %1 файлов сразу, а эфиру нужно %2:||выйти в эфир нельзя, пока предел не поднят.</translation>
    </message>
    <message>
        <source>Raise the hard limit of open files to %1 or more (&quot;nofile&quot; in /etc/security/limits.conf, or DefaultLimitNOFILE= in /etc/systemd/user.conf and system.conf), log in again and start Strevix again.</source>
        <translation>Поднимите жёсткий предел открытых файлов до %1 или выше (&quot;nofile&quot; в /etc/security/limits.conf или DefaultLimitNOFILE= в /etc/systemd/user.conf и system.conf), войдите в систему заново и снова запустите Strevix.</translation>
    </message>
    <message>
        <source>The data folder %1 cannot be created: %2.</source>
        <translation>Папку данных %1 нельзя создать: %2.</translation>
    </message>
    <message>
        <source>The data folder %1 is not a folder: %2.</source>
        <translation>Папка данных %1 не является папкой: %2.</translation>
    </message>
    <message>
        <source>The data folder %1 cannot be read: %2.</source>
        <translation>Папку данных %1 нельзя прочитать: %2.</translation>
    </message>
    <message>
        <source>The program goes on, but it saves no settings and writes no log there until the folder can be used.</source>
        <translation>Программа продолжит работу, но не будет сохранять там настройки и журнал, пока папкой нельзя пользоваться.</translation>
    </message>
    <message>
        <source>%1: %2 %3, now %4</source>
        <translation>%1: %2 %3, теперь %4</translation>
    </message>
    <message>
        <source>Some values of the quality settings cannot go on air; the shipped values take their place:||%1</source>
        <translation>Некоторые значения настроек качества не годятся для эфира; вместо них взяты исходные значения программы:||%1</translation>
    </message>
    <message>
        <source>Your settings are of version %1, newer than this program (%2).</source>
        <translation>Ваши настройки версии %1 новее этой программы (%2).</translation>
    </message>
    <message>
        <source>Your settings of version %1 were brought to version %2.</source>
        <translation>Ваши настройки версии %1 перенесены в версию %2.</translation>
    </message>
    <message>
        <source>Your values were kept, with the defaults of this version for the settings your files did not have.</source>
        <translation>Ваши значения сохранены; для настроек, которых не было в ваших файлах, взяты значения этой версии.</translation>
    </message>
    <message>
        <source>Your files are saved as they were: %1.</source>
        <translation>Ваши файлы сохранены в прежнем виде: %1.</translation>
    </message>
    <message>
        <source>Wayland desktop capture needs the D-Bus session bus, and none can be reached.</source>
        <translation>Для захвата рабочего стола в Wayland нужна сессионная шина D-Bus, а она недоступна.</translation>
    </message>
    <message>
        <source>Wayland desktop capture needs the desktop portal (xdg-desktop-portal), and it is not running.</source>
        <translation>Для захвата рабочего стола в Wayland нужен портал рабочего стола (xdg-desktop-portal), а он не запущен.</translation>
    </message>
    <message>
        <source>The desktop portal offers no screen cast.||Install the portal backend of your desktop.</source>
        <translation>Портал рабочего стола не предлагает трансляцию экрана.||Установите модуль портала для вашего рабочего стола.</translation>
    </message>
    <message>
        <source>The desktop portal refused the screen cast.</source>
        <translation>Портал рабочего стола отказал в трансляции экрана.</translation>
    </message>
    <message>
        <source>No screen was picked in the desktop&apos;s screen-sharing dialog.</source>
        <translation>В окне выбора экрана рабочего стола экран не выбран.</translation>
    </message>
    <message>
        <source>Wayland desktop capture needs PipeWire, and its stream cannot be reached.</source>
        <translation>Для захвата рабочего стола в Wayland нужен PipeWire, а его поток недоступен.</translation>
    </message>
    <message>
        <source>The screen cast delivered no picture.</source>
        <translation>Трансляция экрана не дала изображения.</translation>
    </message>
    <message>
        <source>The screen cast of the desktop stopped: the desktop portal or PipeWire ended its stream.||The show goes on with the last picture of the desktop until you stop it.</source>
        <translation>Трансляция рабочего стола остановилась: портал рабочего стола или PipeWire завершил её поток.||Эфир продолжается с последним кадром рабочего стола, пока вы его не остановите.</translation>
    </message>
    <message>
        <source>The desktop cannot be captured: the X display cannot be opened.</source>
        <translation>Рабочий стол нельзя захватить: не удаётся открыть дисплей X.</translation>
    </message>
    <message>
        <source>%1 was found but cannot be captured: %2.</source>
        <translation>Игра %1 найдена, но её нельзя захватить: %2.</translation>
    </message>
    <message>
        <source>The broadcast is not restarted: the settings allow no restart||attempts (reconnect_count is %1).</source>
        <translation>Трансляция не перезапускается: настройки не допускают||попыток перезапуска (reconnect_count равен %1).</translation>
    </message>
    <message>
        <source>Enter your user name to log in.</source>
        <translation>Введите имя пользователя, чтобы войти.</translation>
    </message>
    <message>
        <source>Connection failed</source>
        <translation>Не удалось подключиться</translation>
    </message>
    <message>
        <source>Login failed</source>
        <translation>Не удалось войти</translation>
    </message>
    <message>
        <source>Connection with server failed,||channels list is not received</source>
        <translation>Связь с сервером прервалась,||список каналов не получен</translation>
    </message>
    <message>
        <source>Starting 3D Effect</source>
        <translation>Запуск 3D-эффекта</translation>
    </message>
    <message>
        <source>Stopping 3D Effect</source>
        <translation>Остановка 3D-эффекта</translation>
    </message>
    <message>
        <source>The game&apos;s picture could not be read.</source>
        <translation>Не удаётся прочитать изображение игры.</translation>
    </message>
    <message>
        <source>The game stopped answering: the show goes on with a lost-signal picture until it answers again.</source>
        <translation>Игра перестала отвечать: эфир идёт с заставкой «нет сигнала», пока она не ответит снова.</translation>
    </message>
</context>
<context>
    <name>HotKeyControllerWin</name>
    <message>
        <source>Go live</source>
        <translation>Выйти в эфир</translation>
    </message>
    <message>
        <source>Stop the broadcast</source>
        <translation>Остановить трансляцию</translation>
    </message>
    <message>
        <source>Zoom in on the capture area (while held)</source>
        <translation>Приблизить область захвата (пока клавиша нажата)</translation>
    </message>
    <message>
        <source>Zoom out of the capture area (while held)</source>
        <translation>Отдалить область захвата (пока клавиша нажата)</translation>
    </message>
    <message>
        <source>Broadcast the screen</source>
        <translation>Транслировать экран</translation>
    </message>
    <message>
        <source>Broadcast the screen with the camera</source>
        <translation>Транслировать экран с камерой</translation>
    </message>
    <message>
        <source>Broadcast the screen with the camera in 3D</source>
        <translation>Транслировать экран с камерой в 3D</translation>
    </message>
    <message>
        <source>Broadcast the camera</source>
        <translation>Транслировать камеру</translation>
    </message>
    <message>
        <source>Minimize Strevix</source>
        <translation>Свернуть Strevix</translation>
    </message>
    <message>
        <source>Show or hide the capture area&apos;s frame</source>
        <translation>Показать или скрыть рамку области захвата</translation>
    </message>
    <message>
        <source>Show or hide the broadcast&apos;s statistics</source>
        <translation>Показать или скрыть статистику трансляции</translation>
    </message>
    <message>
        <source>Show or hide the broadcast&apos;s information</source>
        <translation>Показать или скрыть сведения о трансляции</translation>
    </message>
    <message>
        <source>Switch the in-game HUD&apos;s tab</source>
        <translation>Переключить вкладку HUD в игре</translation>
    </message>
    <message>
        <source>Switch the in-game HUD&apos;s interactive mode</source>
        <translation>Переключить интерактивный режим HUD в игре</translation>
    </message>
    <message>
        <source>Move the in-game HUD</source>
        <translation>Переместить HUD в игре</translation>
    </message>
</context>
<context>
    <name>HotKeyReach</name>
    <message>
        <source>On this Wayland desktop hot keys work only while a Strevix window has focus.</source>
        <translation>На этом рабочем столе Wayland горячие клавиши работают, только пока окно Strevix в фокусе.</translation>
    </message>
</context>
<context>
    <name>LoginWindow</name>
    <message>
        <source>REGISTER</source>
        <translation>РЕГИСТРАЦИЯ</translation>
    </message>
    <message>
        <source>FORGOT?</source>
        <translation>ЗАБЫЛИ?</translation>
    </message>
    <message>
        <source>LOGIN</source>
        <translation>ВОЙТИ</translation>
    </message>
    <message>
        <source>CANCEL</source>
        <translation>ОТМЕНА</translation>
    </message>
    <message>
        <source>Remember me</source>
        <translation>Запомнить меня</translation>
    </message>
    <message>
        <source>Username</source>
        <translation>Логин</translation>
    </message>
    <message>
        <source>Password</source>
        <translation>Пароль</translation>
    </message>
    <message>
        <source>No Zelmora account?</source>
        <translation>Нет учётной записи Zelmora?</translation>
    </message>
    <message>
        <source>Register now and broadcast live</source>
        <translation>Зарегистрируйтесь и выходите в эфир</translation>
    </message>
    <message>
        <source>in a click!</source>
        <translation>одним щелчком!</translation>
    </message>
</context>
<context>
    <name>MP4vSoftsMuxerCommander</name>
    <message>
        <source>Recording</source>
        <translation>Запись</translation>
    </message>
    <message>
        <source>The broadcast is not recorded completely: %1.||The broadcast goes on.</source>
        <translation>Трансляция записана не полностью: %1.||Трансляция продолжается.</translation>
    </message>
    <message>
        <source>Starting file writer</source>
        <translation>Запуск записи в файл</translation>
    </message>
    <message>
        <source>Closing MP4 Muxer</source>
        <translation>Закрытие мультиплексора MP4</translation>
    </message>
</context>
<context>
    <name>MainWindow</name>
    <message>
        <source>BROADCAST</source>
        <translation>ЭФИР</translation>
    </message>
    <message>
        <source>CHAT</source>
        <translation>ЧАТ</translation>
    </message>
    <message>
        <source>PROMOTE</source>
        <translation>РЕКЛАМА</translation>
    </message>
    <message>
        <source>PLAYER</source>
        <translation>ПЛЕЕР</translation>
    </message>
    <message>
        <source>GO LIVE</source>
        <translation>В ЭФИР</translation>
    </message>
    <message>
        <source>Start live broadcast</source>
        <translation>Начать прямой эфир</translation>
    </message>
    <message>
        <source>Capture camera</source>
        <translation>Снимать камеру</translation>
    </message>
    <message>
        <source>Capture desktop</source>
        <translation>Снимать экран</translation>
    </message>
    <message>
        <source>Capture game</source>
        <translation>Снимать игру</translation>
    </message>
    <message>
        <source>Preferences</source>
        <translation>Настройки</translation>
    </message>
    <message>
        <source>Input Source</source>
        <translation>Источник</translation>
    </message>
    <message>
        <source>SIGN OUT</source>
        <translation>ВЫЙТИ</translation>
    </message>
    <message>
        <source>Sign out</source>
        <translation>Выйти</translation>
    </message>
    <message>
        <source>Channel list</source>
        <translation>Список каналов</translation>
    </message>
    <message>
        <source>Find out more about certified devices</source>
        <translation>Подробнее о сертифицированных устройствах</translation>
    </message>
    <message>
        <source>Video Source</source>
        <translation>Источник видео</translation>
    </message>
    <message>
        <source>This feature requires Adobe Flash to be installed in the Strevix built-in browser. Install is not supported in live mode. Please stop your live stream and try again from the chat tab</source>
        <translation>Для этой функции во встроенном браузере Strevix нужен Adobe Flash. Во время эфира установка невозможна. Остановите трансляцию и повторите на вкладке чата</translation>
    </message>
    <message>
        <source>This feature is not available: the Flash player does not exist for this system.</source>
        <translation>Функция недоступна: для этой системы нет Flash-плеера.</translation>
    </message>
    <message>
        <source>Show Strevix</source>
        <translation>Показать Strevix</translation>
    </message>
    <message>
        <source>Show Control Bar</source>
        <translation>Показать панель управления</translation>
    </message>
    <message>
        <source>Go Live</source>
        <translation>В эфир</translation>
    </message>
    <message>
        <source>Stop</source>
        <translation>Стоп</translation>
    </message>
    <message>
        <source>Logoff</source>
        <translation>Выйти из учётной записи</translation>
    </message>
    <message>
        <source>Refresh</source>
        <translation>Обновить</translation>
    </message>
    <message>
        <source>Crash</source>
        <translation>Сбой</translation>
    </message>
    <message>
        <source>Open at Login</source>
        <translation>Запускать при входе в систему</translation>
    </message>
    <message>
        <source>Exit</source>
        <translation>Выход</translation>
    </message>
</context>
<context>
    <name>MessageCheckWindow</name>
    <message>
        <source>Always switch to Windows Basic</source>
        <translation>Всегда включать упрощённую тему</translation>
    </message>
    <message>
        <source>Ok</source>
        <translation>ОК</translation>
    </message>
    <message>
        <source>Yes</source>
        <translation>Да</translation>
    </message>
    <message>
        <source>Always</source>
        <translation>Всегда</translation>
    </message>
    <message>
        <source>Never</source>
        <translation>Никогда</translation>
    </message>
    <message>
        <source>No</source>
        <translation>Нет</translation>
    </message>
    <message>
        <source>Try Again</source>
        <translation>Повторить</translation>
    </message>
    <message>
        <source>Retry</source>
        <translation>Повтор</translation>
    </message>
</context>
<context>
    <name>MessageWindow</name>
    <message>
        <source>Ok</source>
        <translation>ОК</translation>
    </message>
    <message>
        <source>Yes</source>
        <translation>Да</translation>
    </message>
    <message>
        <source>No</source>
        <translation>Нет</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Отмена</translation>
    </message>
    <message>
        <source>Continue</source>
        <translation>Продолжить</translation>
    </message>
    <message>
        <source>Try Again</source>
        <translation>Повторить</translation>
    </message>
    <message>
        <source>Retry</source>
        <translation>Повтор</translation>
    </message>
</context>
<context>
    <name>RTMPFileWriterCommander</name>
    <message>
        <source>A recording was cut short when the program ended unexpectedly.||It has been recovered (%1 seconds):||%2</source>
        <translation>Запись прервалась из-за неожиданного завершения программы.||Она восстановлена (%1 с):||%2</translation>
    </message>
    <message>
        <source>A recording was cut short when the program ended unexpectedly.||It could not be recovered (%1):||%2</source>
        <translation>Запись прервалась из-за неожиданного завершения программы.||Восстановить её не удалось (%1):||%2</translation>
    </message>
    <message>
        <source>Recording</source>
        <translation>Запись</translation>
    </message>
    <message>
        <source>The recording %1 could not be written (%2).||The broadcast goes on; the recording is not complete.</source>
        <translation>Не удалось записать %1 (%2).||Трансляция продолжается, запись неполная.</translation>
    </message>
    <message>
        <source>A recording was cut short when the program ended unexpectedly.||Nothing of it could be kept: the program ended before its first pictures reached the file:||%1</source>
        <translation>Запись прервалась, когда программа неожиданно завершилась.||Ничего из неё сохранить не удалось: программа завершилась до того, как первые кадры попали в файл:||%1</translation>
    </message>
    <message>
        <source>The recording %1 stopped (%2).||It keeps the first %3 seconds and plays; the broadcast goes on.</source>
        <translation>Запись %1 остановлена (%2).||В ней сохранены первые %3 с, она воспроизводится; трансляция продолжается.</translation>
    </message>
    <message>
        <source>Starting file writer</source>
        <translation>Запуск записи в файл</translation>
    </message>
    <message>
        <source>Closing file writer</source>
        <translation>Завершение записи в файл</translation>
    </message>
</context>
<context>
    <name>RTMPWriterCommander</name>
    <message>
        <source>Waiting to publish stream %1 sec</source>
        <translation>Ожидание публикации потока %1 с</translation>
    </message>
    <message>
        <source>Connection to</source>
        <translation>Подключение к</translation>
    </message>
    <message>
        <source>server</source>
        <translation>серверу</translation>
    </message>
    <message>
        <source>The server refused the connection.||Check the server address and its application name.</source>
        <translation>Сервер отклонил подключение.||Проверьте адрес сервера и имя приложения.</translation>
    </message>
    <message>
        <source>The server refused the login.||Check your user name and password.</source>
        <translation>Сервер отклонил вход.||Проверьте логин и пароль.</translation>
    </message>
    <message>
        <source>The server refused the stream name.||Check the stream name; it may be in use already.</source>
        <translation>Сервер отклонил имя потока.||Проверьте имя потока: возможно, оно уже занято.</translation>
    </message>
    <message>
        <source>The server refused to publish the stream.</source>
        <translation>Сервер отказался публиковать поток.</translation>
    </message>
    <message>
        <source>The server&apos;s answer could not be understood.</source>
        <translation>Ответ сервера не удалось разобрать.</translation>
    </message>
    <message>
        <source>Disconnection [</source>
        <translation>Отключение [</translation>
    </message>
    <message>
        <source>The HTTP tunnel (RTMPT) could not reach the server.</source>
        <translation>HTTP-туннель (RTMPT) не смог связаться с сервером.</translation>
    </message>
    <message>
        <source>The HTTP tunnel (RTMPT) failed: the server answered with HTTP %1.</source>
        <translation>Сбой HTTP-туннеля (RTMPT): сервер ответил HTTP %1.</translation>
    </message>
    <message>
        <source>The HTTP tunnel (RTMPT) failed: no reply within %1 s.</source>
        <translation>Сбой HTTP-туннеля (RTMPT): нет ответа за %1 с.</translation>
    </message>
    <message>
        <source>The HTTP tunnel (RTMPT) failed: the reply exceeded %1 MiB.</source>
        <translation>Сбой HTTP-туннеля (RTMPT): ответ превысил %1 МиБ.</translation>
    </message>
    <message>
        <source>The HTTP tunnel (RTMPT) failed: the server&apos;s reply could not be read (%1).</source>
        <translation>Сбой HTTP-туннеля (RTMPT): ответ сервера не удалось прочитать (%1).</translation>
    </message>
    <message>
        <source>The server could not be reached for %1 minutes,||so the broadcast has ended.</source>
        <translation>Сервер был недоступен %1 мин.,||поэтому трансляция завершена.</translation>
    </message>
</context>
<context>
    <name>ReconnectCommander</name>
    <message>
        <source>Could not reconnect after %1 retries</source>
        <translation>Не удалось переподключиться за %1 попыток</translation>
    </message>
    <message>
        <source>Try to reconnect (%1 of %2) after 10...</source>
        <translation>Переподключение (%1 из %2) через 10...</translation>
    </message>
    <message>
        <source>Reconnect</source>
        <translation>Переподключение</translation>
    </message>
    <message>
        <source>Try to reconnect (%1 of %2) after %3...</source>
        <translation>Переподключение (%1 из %2) через %3...</translation>
    </message>
    <message>
        <source>Reconnecting (%1 of %2)...</source>
        <translation>Переподключение (%1 из %2)...</translation>
    </message>
</context>
<context>
    <name>SaveRecordingWindow</name>
    <message>
        <source>DELETE RECORDING</source>
        <translation>УДАЛИТЬ ЗАПИСЬ</translation>
    </message>
    <message>
        <source>SAVE RECORDING</source>
        <translation>СОХРАНИТЬ ЗАПИСЬ</translation>
    </message>
    <message>
        <source>SAVE YOUR RECORDING</source>
        <translation>СОХРАНИТЕ ЗАПИСЬ</translation>
    </message>
    <message>
        <source>Name your recording to save:</source>
        <translation>Назовите запись, чтобы сохранить её:</translation>
    </message>
    <message>
        <source>Delete removes the service&apos;s copy; your own file stays.</source>
        <translation>Удаление стирает копию на сервисе; ваш файл останется.</translation>
    </message>
    <message>
        <source>Type a name first: the recording is saved under it.</source>
        <translation>Сначала введите имя: запись сохранится под ним.</translation>
    </message>
</context>
<context>
    <name>SettingsCommander</name>
    <message>
        <source>stereo</source>
        <translation>стерео</translation>
    </message>
    <message>
        <source>mono</source>
        <translation>моно</translation>
    </message>
    <message>
        <source>No</source>
        <translation>Нет</translation>
    </message>
    <message>
        <source>Yes</source>
        <translation>Да</translation>
    </message>
    <message>
        <source>Auto</source>
        <translation>Авто</translation>
    </message>
    <message>
        <source>DirectX10</source>
        <translation>DirectX10</translation>
    </message>
    <message>
        <source>OpenGl</source>
        <translation>OpenGl</translation>
    </message>
    <message>
        <source>Software</source>
        <translation>Программно</translation>
    </message>
    <message>
        <source>Simple</source>
        <translation>Простое</translation>
    </message>
    <message>
        <source>default</source>
        <translation>по умолчанию</translation>
    </message>
    <message>
        <source>Custom</source>
        <translation>Своё</translation>
    </message>
    <message>
        <source>Choose recording folder</source>
        <translation>Папка для записей</translation>
    </message>
    <message>
        <source>Open Image</source>
        <translation>Открыть изображение</translation>
    </message>
    <message>
        <source>No Camera</source>
        <translation>Без камеры</translation>
    </message>
</context>
<context>
    <name>SettingsWindow</name>
    <message>
        <source>Left and right channel positions</source>
        <translation>Расположение левого и правого каналов</translation>
    </message>
    <message>
        <source>Live</source>
        <translation>Эфир</translation>
    </message>
    <message>
        <source>On-demand</source>
        <translation>По запросу</translation>
    </message>
    <message>
        <source>Auto-pilot</source>
        <translation>Автопилот</translation>
    </message>
    <message>
        <source>Auto-record</source>
        <translation>Автозапись</translation>
    </message>
    <message>
        <source>Mobile stream</source>
        <translation>Мобильный поток</translation>
    </message>
    <message>
        <source>Enable anti-lag</source>
        <translation>Без задержки</translation>
    </message>
    <message>
        <source>Source</source>
        <translation>Источник</translation>
    </message>
    <message>
        <source>Encoder</source>
        <translation>Кодер</translation>
    </message>
    <message>
        <source>Output Resolution</source>
        <translation>Разрешение</translation>
    </message>
    <message>
        <source>Output Aspect Ratio</source>
        <translation>Соотношение сторон</translation>
    </message>
    <message>
        <source>Target frame rate</source>
        <translation>Частота кадров</translation>
    </message>
    <message>
        <source>Target bitrate</source>
        <translation>Битрейт</translation>
    </message>
    <message>
        <source>Keyframe intervals</source>
        <translation>Ключевые кадры</translation>
    </message>
    <message>
        <source>Deinterlacing</source>
        <translation>Деинтерлейсинг</translation>
    </message>
    <message>
        <source>px</source>
        <translation>px</translation>
    </message>
    <message>
        <source>fps</source>
        <translation>к/с</translation>
    </message>
    <message>
        <source>kbps</source>
        <translation>кбит/с</translation>
    </message>
    <message>
        <source>Sampling rate</source>
        <translation>Дискретизация</translation>
    </message>
    <message>
        <source>Channels</source>
        <translation>Каналы</translation>
    </message>
    <message>
        <source>Open Audio Mixer</source>
        <translation>Открыть микшер</translation>
    </message>
    <message>
        <source>Background:</source>
        <translation>Фон:</translation>
    </message>
    <message>
        <source>Effect render method</source>
        <translation>Отрисовка эффектов</translation>
    </message>
    <message>
        <source>Switch to Basic scheme</source>
        <translation>Упрощённая тема</translation>
    </message>
    <message>
        <source>px wide</source>
        <translation>пикс</translation>
    </message>
    <message>
        <source>hours</source>
        <translation>ч</translation>
    </message>
    <message>
        <source>PREVIEW</source>
        <translation>ПРОСМОТР</translation>
    </message>
    <message>
        <source>Text color</source>
        <translation>Цвет текста</translation>
    </message>
    <message>
        <source>Position</source>
        <translation>Положение</translation>
    </message>
    <message>
        <source>Show</source>
        <translation>Показ</translation>
    </message>
    <message>
        <source>Broadcast Start</source>
        <translation>Начать эфир</translation>
    </message>
    <message>
        <source>Broadcast Stop</source>
        <translation>Закончить эфир</translation>
    </message>
    <message>
        <source>Zoom in</source>
        <translation>Приблизить</translation>
    </message>
    <message>
        <source>Zoom out</source>
        <translation>Отдалить</translation>
    </message>
    <message>
        <source>Camera</source>
        <translation>Камера</translation>
    </message>
    <message>
        <source>3D mix</source>
        <translation>Микс 3D</translation>
    </message>
    <message>
        <source>2D mix</source>
        <translation>Микс 2D</translation>
    </message>
    <message>
        <source>Capture</source>
        <translation>Захват</translation>
    </message>
    <message>
        <source>Minimize / HUD</source>
        <translation>Свернуть / HUD</translation>
    </message>
    <message>
        <source>Green Brackets</source>
        <translation>Зелёная рамка</translation>
    </message>
    <message>
        <source>Interactive</source>
        <translation>Интерактив</translation>
    </message>
    <message>
        <source>HUD Position</source>
        <translation>Место HUD</translation>
    </message>
    <message>
        <source>VIDEO</source>
        <translation>ВИДЕО</translation>
    </message>
    <message>
        <source>AUDIO</source>
        <translation>ЗВУК</translation>
    </message>
    <message>
        <source>DESKTOP</source>
        <translation>ЭКРАН</translation>
    </message>
    <message>
        <source>GAME</source>
        <translation>ИГРА</translation>
    </message>
    <message>
        <source>HOTKEYS</source>
        <translation>КЛАВИШИ</translation>
    </message>
    <message>
        <source>3D LIVE</source>
        <translation>3D ЭФИР</translation>
    </message>
    <message>
        <source>default</source>
        <translation>по умолчанию</translation>
    </message>
    <message>
        <source>Find out more about how to stream in 3D with Zelmora</source>
        <translation>Подробнее о трансляциях 3D на Zelmora</translation>
    </message>
    <message>
        <source>Show About window</source>
        <translation>Окно «О программе»</translation>
    </message>
    <message>
        <source>CONFIGURE CHANNEL</source>
        <translation>НАСТРОИТЬ КАНАЛ</translation>
    </message>
    <message>
        <source>SAVE</source>
        <translation>СОХРАНИТЬ</translation>
    </message>
    <message>
        <source>CANCEL</source>
        <translation>ОТМЕНА</translation>
    </message>
    <message>
        <source>Settings</source>
        <translation>Параметры</translation>
    </message>
    <message>
        <source>Cropping</source>
        <translation>Обрезка</translation>
    </message>
    <message>
        <source>Inputs...</source>
        <translation>Входы...</translation>
    </message>
    <message>
        <source>COPY SOURCE SIZE</source>
        <translation>РАЗМЕР ИСТОЧНИКА</translation>
    </message>
    <message>
        <source>Save Logs</source>
        <translation>Сохранить журналы</translation>
    </message>
    <message>
        <source>Choose Location</source>
        <translation>Выбрать папку</translation>
    </message>
    <message>
        <source>Load</source>
        <translation>Загрузить</translation>
    </message>
    <message>
        <source>Remove</source>
        <translation>Убрать</translation>
    </message>
    <message>
        <source>Clear cache</source>
        <translation>Очистить кэш</translation>
    </message>
    <message>
        <source>A click on it will open the mixer (before broadcasting)</source>
        <translation>Щелчок открывает микшер (до начала эфира)</translation>
    </message>
    <message>
        <source>Automatically go live when broadcasting</source>
        <translation>Сразу выходить в эфир при трансляции</translation>
    </message>
    <message>
        <source>Automatically add recordings to on-demand library</source>
        <translation>Добавлять записи в библиотеку по запросу</translation>
    </message>
    <message>
        <source>Automatically add recordings to auto-pilot</source>
        <translation>Добавлять записи в автопилот</translation>
    </message>
    <message>
        <source>Record my live streams</source>
        <translation>Записывать мои эфиры</translation>
    </message>
    <message>
        <source>Show in </source>
        <translation>Показывать в </translation>
    </message>
    <message>
        <source>Remove delay from stream</source>
        <translation>Убрать задержку потока</translation>
    </message>
    <message>
        <source>Lock Ratio</source>
        <translation>Пропорции</translation>
    </message>
    <message>
        <source>Crop source to match</source>
        <translation>Обрезать источник</translation>
    </message>
    <message>
        <source>Auto crop source to match output aspect ratio</source>
        <translation>Обрезать источник под пропорции вывода</translation>
    </message>
    <message>
        <source>Device rate</source>
        <translation>Как у устр.</translation>
    </message>
    <message>
        <source>Show Color Correction window</source>
        <translation>Показать окно цветокоррекции</translation>
    </message>
    <message>
        <source>Adjust recording volume automatically</source>
        <translation>Автоматически регулировать громкость записи</translation>
    </message>
    <message>
        <source>Show mouse</source>
        <translation>Показывать мышь</translation>
    </message>
    <message>
        <source>Show preview</source>
        <translation>Просмотр</translation>
    </message>
    <message>
        <source>Separate window</source>
        <translation>В отдельном окне</translation>
    </message>
    <message>
        <source>Highlight mouse</source>
        <translation>Подсветка мыши</translation>
    </message>
    <message>
        <source>Minimize window when broadcasting</source>
        <translation>Сворачивать окно во время трансляции</translation>
    </message>
    <message>
        <source>Don&apos;t show me any more quality suggestions</source>
        <translation>Больше не предлагать качество</translation>
    </message>
    <message>
        <source>Language</source>
        <translation>Язык</translation>
    </message>
    <message>
        <source>Save video to file</source>
        <translation>Запись в файл</translation>
    </message>
    <message>
        <source>Only record highest quality</source>
        <translation>Только лучшее качество</translation>
    </message>
    <message>
        <source>Start capture 2nd monitor</source>
        <translation>Снимать второй монитор</translation>
    </message>
    <message>
        <source>Always</source>
        <translation>Всегда</translation>
    </message>
    <message>
        <source>Never</source>
        <translation>Никогда</translation>
    </message>
    <message>
        <source>Ask</source>
        <translation>Спросить</translation>
    </message>
    <message>
        <source>Restart stream every</source>
        <translation>Перезапуск каждые</translation>
    </message>
    <message>
        <source>Hooked process</source>
        <translation>Перехваченный процесс</translation>
    </message>
    <message>
        <source>Control game FPS</source>
        <translation>Предел к/с игры</translation>
    </message>
    <message>
        <source>Allow interactive chat in DX games</source>
        <translation>Интерактивный чат в играх DX</translation>
    </message>
    <message>
        <source>Enable 3D Live streaming using red/cyan glasses</source>
        <translation>Трансляция 3D для красно-голубых очков</translation>
    </message>
    <message>
        <source>This option converts your video input from side by side 3D to anaglyth 3D (red/cyan glasses)</source>
        <translation>Преобразует видео из стереопары 3D в анаглиф 3D (красно-голубые очки)</translation>
    </message>
    <message>
        <source>Allow spiking</source>
        <translation>Разрешить всплески</translation>
    </message>
    <message>
        <source>Higher quality but requires more bandwidth</source>
        <translation>Выше качество, но нужна большая пропускная способность</translation>
    </message>
    <message>
        <source>Use log server</source>
        <translation>Сервер журналов</translation>
    </message>
    <message>
        <source>Use hardware acceleration</source>
        <translation>Аппаратное ускорение</translation>
    </message>
    <message>
        <source>Mute</source>
        <translation>Без звука</translation>
    </message>
    <message>
        <source>Screen Audio</source>
        <translation>Звук экрана</translation>
    </message>
    <message>
        <source>Auto mix</source>
        <translation>Автомикс</translation>
    </message>
    <message>
        <source>Slow mode</source>
        <translation>Медленный режим</translation>
    </message>
    <message>
        <source>Video source device</source>
        <translation>Устройство видео</translation>
    </message>
    <message>
        <source>Icon position</source>
        <translation>Положение значка</translation>
    </message>
    <message>
        <source>Left and right</source>
        <translation>Слева и справа</translation>
    </message>
    <message>
        <source>Top and bottom</source>
        <translation>Сверху и снизу</translation>
    </message>
    <message>
        <source>Right and left</source>
        <translation>Справа и слева</translation>
    </message>
    <message>
        <source>Bottom and top</source>
        <translation>Снизу и сверху</translation>
    </message>
    <message>
        <source>Loading</source>
        <translation>Загрузка</translation>
    </message>
</context>
<context>
    <name>SuggestionWindow</name>
    <message>
        <source>Ok</source>
        <translation>ОК</translation>
    </message>
    <message>
        <source>Don&apos;t show me any more quality suggestions</source>
        <translation>Больше не предлагать качество</translation>
    </message>
</context>
<context>
    <name>TranslateConst</name>
    <message>
        <source>Kbps</source>
        <translation>кбит/с</translation>
    </message>
    <message>
        <source>Upper left</source>
        <translation>Вверху слева</translation>
    </message>
    <message>
        <source>Upper right</source>
        <translation>Вверху справа</translation>
    </message>
    <message>
        <source>Bottom left</source>
        <translation>Внизу слева</translation>
    </message>
    <message>
        <source>Bottom right</source>
        <translation>Внизу справа</translation>
    </message>
    <message>
        <source>Middle right</source>
        <translation>Посередине справа</translation>
    </message>
    <message>
        <source>Middle left</source>
        <translation>Посередине слева</translation>
    </message>
    <message>
        <source>Middle up</source>
        <translation>Вверху посередине</translation>
    </message>
    <message>
        <source>Middle down</source>
        <translation>Внизу посередине</translation>
    </message>
    <message>
        <source>None</source>
        <translation>Нет</translation>
    </message>
    <message>
        <source>Status dependent</source>
        <translation>По состоянию</translation>
    </message>
    <message>
        <source>White</source>
        <translation>Белый</translation>
    </message>
    <message>
        <source>Red</source>
        <translation>Красный</translation>
    </message>
    <message>
        <source>Yellow</source>
        <translation>Жёлтый</translation>
    </message>
    <message>
        <source>Blue</source>
        <translation>Синий</translation>
    </message>
    <message>
        <source>Green</source>
        <translation>Зелёный</translation>
    </message>
    <message>
        <source>Initialize Quality Suggestion</source>
        <translation>Подготовка советов по качеству</translation>
    </message>
    <message>
        <source>It seems that the broadcast is not able to reach||the FPS requested. You might want to reduce your||screen resolution to 1024 x 768.</source>
        <translation>Похоже, трансляция не достигает||заданной частоты кадров. Попробуйте уменьшить||разрешение экрана до 1024 x 768.</translation>
    </message>
    <message>
        <source>It seems that the broadcast is not able to reach||the FPS requested. You might want to lower||the quality in the main Strevix dialog.</source>
        <translation>Похоже, трансляция не достигает||заданной частоты кадров. Попробуйте понизить||качество в главном окне Strevix.</translation>
    </message>
    <message>
        <source>It seems that the camera cannot reach the FPS||requested. You can reduce camera resolution||(Video tab, Settings button), or increase the light</source>
        <translation>Похоже, камера не достигает заданной частоты||кадров. Уменьшите разрешение камеры||(вкладка «Видео», кнопка «Настройки») или добавьте света</translation>
    </message>
    <message>
        <source>It seems that the broadcast is not able to reach||the FPS requested. You might want to lower||the quality in the Broadcast tab.</source>
        <translation>Похоже, трансляция не достигает||заданной частоты кадров. Попробуйте понизить||качество на вкладке «Трансляция».</translation>
    </message>
    <message>
        <source>Quality resolution suggestion</source>
        <translation>Совет по качеству</translation>
    </message>
    <message>
        <source>Initialize Memory Suggestion</source>
        <translation>Подготовка предупреждений о памяти</translation>
    </message>
    <message>
        <source>Warning</source>
        <translation>Внимание</translation>
    </message>
    <message>
        <source>Your computer is about to run out of physical||memory and will start to use disk memory,||which might hurt performance.||Please close some programs to resolve this issue</source>
        <translation>Физическая память компьютера почти исчерпана,||и он начнёт использовать память на диске,||что может снизить производительность.||Закройте некоторые программы, чтобы это исправить</translation>
    </message>
</context>
<context>
    <name>UpdateCommander</name>
    <message>
        <source>Initialize Updater</source>
        <translation>Подготовка обновления</translation>
    </message>
</context>
<context>
    <name>UpdateWin</name>
    <message>
        <source>STREVIX UPDATE</source>
        <translation>ОБНОВЛЕНИЕ STREVIX</translation>
    </message>
    <message>
        <source>A new version of Strevix is available!</source>
        <translation>Доступна новая версия Strevix!</translation>
    </message>
    <message>
        <source>Release Notes:</source>
        <translation>Что нового:</translation>
    </message>
    <message>
        <source>Install Update</source>
        <translation>Установить</translation>
    </message>
    <message>
        <source>Remind Me Later</source>
        <translation>Напомнить позже</translation>
    </message>
    <message>
        <source>Skip This Version</source>
        <translation>Пропустить версию</translation>
    </message>
</context>
<context>
    <name>Updater</name>
    <message>
        <source>Downloading update:</source>
        <translation>Загрузка обновления:</translation>
    </message>
    <message>
        <source>Your current version is</source>
        <translation>Ваша версия:</translation>
    </message>
    <message>
        <source>Autoupdate</source>
        <translation>Автообновление</translation>
    </message>
    <message>
        <source>A new version of Strevix is available, but updates cannot be verified on this installation (no update certificate is installed), so none is offered. Please install the new version yourself.</source>
        <translation>Доступна новая версия Strevix, но в этой установке обновления нельзя проверить (сертификат обновлений не установлен), поэтому обновление не предлагается. Установите новую версию самостоятельно.</translation>
    </message>
    <message>
        <source>Autoupdate Error</source>
        <translation>Ошибка автообновления</translation>
    </message>
    <message>
        <source>Error writing to file: </source>
        <translation>Ошибка записи в файл: </translation>
    </message>
    <message>
        <source>Network error. </source>
        <translation>Ошибка сети. </translation>
    </message>
    <message>
        <source>File is not corrected. </source>
        <translation>Файл повреждён. </translation>
    </message>
    <message>
        <source>Update failed to start.</source>
        <translation>Не удалось запустить обновление.</translation>
    </message>
    <message>
        <source>Update failed.</source>
        <translation>Обновление не удалось.</translation>
    </message>
    <message>
        <source>Error update!</source>
        <translation>Ошибка обновления!</translation>
    </message>
</context>
<context>
    <name>LoginCommander</name>
    <message>
        <source>No keyring here: the password is not kept</source>
        <translation>Здесь нет связки ключей: пароль не сохраняется</translation>
    </message>
    <message>
        <source>No default keyring: the password is not kept</source>
        <translation>Нет связки ключей по умолчанию: пароль не сохраняется</translation>
    </message>
</context>
</TS>
