<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en" sourcelanguage="en">
<context>
    <name>AboutWindow</name>
    <message>
        <source>Click here for version details</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Strevix powered by Zelmora</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Version: </source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>Application</name>
    <message>
        <source>Try Again</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Continue</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>AudioMixerLine</name>
    <message>
        <source>Delete audio source</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Select audio sources</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Mute</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>No device chosen</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Device missing or cannot be opened</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Not used in camera mode with AUTO MIX</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Muted by you</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>AudioMixerWindow</name>
    <message>
        <source>AUDIO MIXER</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>MASTER</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>MUTE</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>dB</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>-dB</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>+dB</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>ADD SOURCE</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>AUTO MIX</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>When Auto-mix is on, Camera mode would broadcast only the Certified Device audio input (or the system&apos;s Default Audio Device input if no Certified Device is connected)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Headphone monitor</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Mono mode</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Sum</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Average</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Left</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Right</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Select audio sources</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>No more audio sources can be added.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>This audio device already exists!</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>You cannot delete all audio sources.||If you want no audio, you can use the master||volume to mute it.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Warning</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>AudioNotice</name>
    <message>
        <source>The sound of the show is lost: a sound device or the sound server went away.||The show goes on with silence until the sound is back.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The sound of the show is back.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>BroadcastDialogCommander</name>
    <message>
        <source>Initialize Broadcasting Window</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>CPU ABOVE 80%</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>TRY CLOSING OTHER APP</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>OR STOP AND LOWER CPU QUALITY</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>INTERNET TO SLOW FOR QUALITY</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>AVOID SHARED CONNECTIONS</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>OR STOP AND LOWER QUALITY</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>LOST INTERNET CONNECTION</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>ATTEMPTING TO RECONNECT</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>LOCAL MP4 STILL RECORDING</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>PERFECT STREAMING</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>BroadcastWindow</name>
    <message>
        <source>Frames per second on air</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Bitrate on air, in kbit/s</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Processor load, in percent</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>STOP</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>MIXER</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>MINIMIZE</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>ZOOM IN</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>ZOOM OUT</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>3D MIX</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>2D MIX</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>SCREEN</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>CAMERA</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>CamPropertiesWindow</name>
    <message>
        <source>CAM PROPERTIES</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Size</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Color Space</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>SAVE</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>CANCEL</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The camera gives %1 fps, the quality %2 fps</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>ColorCorrectionWindow</name>
    <message>
        <source>Enable Color Correction</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>COLOR CORRECTION</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>video level</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>luma level</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>chroma level</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>chroma shift</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>CroppingWinBox</name>
    <message>
        <source>SAVE</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>CANCEL</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Left</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Top</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Right</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Bottom</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>DebugSettingsWindow</name>
    <message>
        <source>Entry point</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Stream name</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>User name</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Password</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Frame limit</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Image dump folder</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Drop BM frames</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Show crash menu item</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Automatically restart on error</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>SAVE</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>CANCEL</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Akamai settings:</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>DeviceConfInputItemWidget</name>
    <message>
        <source>Left</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Right</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>DeviceConfigWnd</name>
    <message>
        <source>VIDEO INPUT PREVIEW</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>AUDIO INPUT PREVIEW</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Select Video Input</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Select Audio Input</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>CAPTURE DEVICE CONFIGURATION</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>CANCEL</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>FINISH</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 Configuration</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>EditHotKey</name>
    <message>
        <source>No shortcut</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Disable shortcut key</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Reset to default</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>FileDownloader</name>
    <message>
        <source>File downloader error</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Error opening save file: </source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Only http and https addresses are downloaded: </source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Error writing to file: </source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>GameHud</name>
    <message>
        <source>Waiting for user input</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>CPU ABOVE 80%</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>TRY CLOSING OTHER APPS</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>OR STOP AND LOWER QUALITY</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>INTERNET TOO SLOW FOR QUALITY</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>AVOID SHARED CONNECTIONS</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>LOST INTERNET CONNECTION</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>ATTEMPTING TO RECONNECT</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>LOCAL MP4 STILL RECORDING</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>PERFECT STREAMING</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Kbps</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>FPS</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>CPU %</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>MAIN CONTROLS</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>CAMERA MODES</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Recent Chat Messages</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Status message</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Error</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>START: </source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>STOP: </source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>HIDE HUD: </source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>SWITCH HUD: </source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>CAM-ONLY: </source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>GAME-ONLY: </source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>2D MIX: </source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>3D MIX: </source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Start: </source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Show HUD: </source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Stopping</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Start</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Stop</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Hide HUD</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Switch HUD</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Interactive</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cam-only</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Game-only</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>2D Mix</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>3D Mix</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>not set</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>GlobalCommander</name>
    <message>
        <source>You currently have an Akamai</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Backup Point configured.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Initialize Capture Devices</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Error connecting to server</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Error opening camera (it can be busy)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Capture Card asynhronization detected</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>You computer CPU is not able to encode at the desired quality,||bitrate and frame rate resulting in dropped frames.||Please lower the quality setting and start streaming again. If you are doing double||or triple bit rate encoding, please reduce to the lower number of streams.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Error initialization VP6 encoder</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Error initialization H264VSofts encoder</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The sound encoder cannot start with the sound settings of this quality.||Choose the quality again in the settings window.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Recording Desktop error</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>You have problem with internet connection.||Try to set lower bandwith</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Strevix ran out of memory.||Please close other memory-intensive applications||and restart Strevix</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Frame count limit reached</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>frames</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Your preview has been stopped because there is||a time limit on using the preview only mode.||You can click &quot;Go Live&quot; again||to start another preview</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>GO LIVE</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>To begin game casting, start an OpenGL||game with the launcher, for instance||tools/game/strevix-game glxgears,||and press </source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Game mode can not start because||DirectX testing returned an error</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>It appears that you don&apos;t have any||audio source selected.||Is this intentional?</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Starting.....</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Get Audio Device List</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Starting Pin Graph</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Stopping.....</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Strevix has detected problems with your web camera.||We disabled the following web camera(&apos;s):</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Initialization</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Starting ...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Strevix should be restarted||after plugin installation.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Plugin installer</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Can&apos;t install plugin</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Plugin installer error</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Game mode error</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Test DirectX error</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>certified</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Strevix has detected an problem with||DirectX 10 rendering.||Strevix will use OpenGl for 2D/3D mixing</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Strevix has detected an problem with OpenGL,||some features are disabled because of||this reason. Updating your video card drivers||might resolve this issue</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Strevix has detected an problem with||DirectX 9.||Updating your video card drivers||and DirectX might resolve this issue</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Strevix has detected an problem with||DirectX 10, some features are disabled because||of this reason. Updating your video card drivers||and DirectX might resolve this issue</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Initialize Mp3 Encoder</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Starting Audio Encoder</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Preparing the about box...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Error</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Unable to open web page</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Initialize Login Window</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Invalid password format</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Your password must contain only latin letters||and digits.||Please change your password and retry.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Logging in</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Waiting for channels list</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Aero found</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Your computer is using the Aero scheme,||which lowers the screen broadcasting rate.||Do you want to switch to Basic scheme?</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Initialize Settings Window</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Target frame rate should be in range %1-%2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Bitrate should be in range %1-%2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Keyframe interval should be in range %1-%2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Resolution should be in range %1x%2 - %3x%4</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Width and height should be even numbers</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Hotkeys is duplicate</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Warning</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Control game fps value should not||has empty value</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Error opening camera</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Your camera might be locked||by another program.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Strevix does not support||HD mode for DV cameras.||Please change your DV camera to SD.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Save Logs</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Your logs has been saved to the desktop as||&quot;StrevixLogs.zip&quot;.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Warning: Allowing interactive chat in non-certified games might crash your game.||Use with caution.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Mix will change according to broadcasting mode.||On Camera mode, broadcast Camera Audio only.||On all other modes, broadcast a 50:50 mix of Camera and Screen Audio sources.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Are you sure that you would like to delete||this recording on the Zelmora server?||The file on this computer is kept.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Initialize preview</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Initializing preview</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Starting H264VSofts Encoder</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Stopping H264VSofts Encoder</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Initialize Main Window</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Preview Only (Time Limit)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Testing DirectX</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Processing %1%</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>No Camera</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Exit</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>A broadcast is on air.||Stop it and exit Strevix?</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>No sound device could be opened.||Check that the sound server is running||and that a sound capture device is connected.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Go live without sound?</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>permission is denied</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>it is on a read-only file system</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>there is no space left on its disk</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>the disk quota is used up</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>a file is in the place of a folder of its path</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>its path has too many symbolic links</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>it belongs to another user</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>a file is in its place</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The data folder %1 cannot be written: %2.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Strevix may open only %1 files at once on this system, and a show needs %2:||going live is not possible until the limit is raised.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Raise the hard limit of open files to %1 or more (&quot;nofile&quot; in /etc/security/limits.conf, or DefaultLimitNOFILE= in /etc/systemd/user.conf and system.conf), log in again and start Strevix again.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The data folder %1 cannot be created: %2.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The data folder %1 is not a folder: %2.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The data folder %1 cannot be read: %2.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The program goes on, but it saves no settings and writes no log there until the folder can be used.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1: %2 %3, now %4</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Some values of the quality settings cannot go on air; the shipped values take their place:||%1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Your settings are of version %1, newer than this program (%2).</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Your settings of version %1 were brought to version %2.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Your values were kept, with the defaults of this version for the settings your files did not have.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Your files are saved as they were: %1.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Wayland desktop capture needs the D-Bus session bus, and none can be reached.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Wayland desktop capture needs the desktop portal (xdg-desktop-portal), and it is not running.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The desktop portal offers no screen cast.||Install the portal backend of your desktop.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The desktop portal refused the screen cast.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>No screen was picked in the desktop&apos;s screen-sharing dialog.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Wayland desktop capture needs PipeWire, and its stream cannot be reached.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The screen cast delivered no picture.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The screen cast of the desktop stopped: the desktop portal or PipeWire ended its stream.||The show goes on with the last picture of the desktop until you stop it.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The desktop cannot be captured: the X display cannot be opened.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 was found but cannot be captured: %2.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The broadcast is not restarted: the settings allow no restart||attempts (reconnect_count is %1).</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Enter your user name to log in.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Connection failed</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Login failed</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Connection with server failed,||channels list is not received</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Starting 3D Effect</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Stopping 3D Effect</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The game&apos;s picture could not be read.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The game stopped answering: the show goes on with a lost-signal picture until it answers again.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>HotKeyControllerWin</name>
    <message>
        <source>Go live</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Stop the broadcast</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Zoom in on the capture area (while held)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Zoom out of the capture area (while held)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Broadcast the screen</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Broadcast the screen with the camera</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Broadcast the screen with the camera in 3D</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Broadcast the camera</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Minimize Strevix</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Show or hide the capture area&apos;s frame</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Show or hide the broadcast&apos;s statistics</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Show or hide the broadcast&apos;s information</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Switch the in-game HUD&apos;s tab</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Switch the in-game HUD&apos;s interactive mode</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Move the in-game HUD</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>HotKeyReach</name>
    <message>
        <source>On this Wayland desktop hot keys work only while a Strevix window has focus.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>LoginWindow</name>
    <message>
        <source>REGISTER</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>FORGOT?</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>LOGIN</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>CANCEL</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Remember me</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Username</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Password</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>No Zelmora account?</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Register now and broadcast live</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>in a click!</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>MP4vSoftsMuxerCommander</name>
    <message>
        <source>Recording</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The broadcast is not recorded completely: %1.||The broadcast goes on.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Starting file writer</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Closing MP4 Muxer</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>MainWindow</name>
    <message>
        <source>BROADCAST</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>CHAT</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>PROMOTE</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>PLAYER</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>GO LIVE</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Start live broadcast</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Capture camera</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Capture desktop</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Capture game</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Preferences</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Input Source</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>SIGN OUT</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Sign out</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Channel list</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Find out more about certified devices</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Video Source</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>This feature requires Adobe Flash to be installed in the Strevix built-in browser. Install is not supported in live mode. Please stop your live stream and try again from the chat tab</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>This feature is not available: the Flash player does not exist for this system.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Show Strevix</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Show Control Bar</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Go Live</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Stop</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Logoff</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Refresh</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Crash</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Open at Login</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Exit</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>MessageCheckWindow</name>
    <message>
        <source>Ok</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Yes</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Always</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Never</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>No</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Try Again</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Retry</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Always switch to Windows Basic</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>MessageWindow</name>
    <message>
        <source>Ok</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Yes</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>No</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Continue</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Try Again</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Retry</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>RTMPFileWriterCommander</name>
    <message>
        <source>Recording</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The recording %1 could not be written (%2).||The broadcast goes on; the recording is not complete.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>A recording was cut short when the program ended unexpectedly.||It has been recovered (%1 seconds):||%2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>A recording was cut short when the program ended unexpectedly.||It could not be recovered (%1):||%2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>A recording was cut short when the program ended unexpectedly.||Nothing of it could be kept: the program ended before its first pictures reached the file:||%1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The recording %1 stopped (%2).||It keeps the first %3 seconds and plays; the broadcast goes on.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Starting file writer</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Closing file writer</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>RTMPWriterCommander</name>
    <message>
        <source>Waiting to publish stream %1 sec</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Connection to</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>server</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The server refused the connection.||Check the server address and its application name.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The server refused the login.||Check your user name and password.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The server refused the stream name.||Check the stream name; it may be in use already.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The server refused to publish the stream.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The server&apos;s answer could not be understood.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Disconnection [</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The HTTP tunnel (RTMPT) could not reach the server.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The HTTP tunnel (RTMPT) failed: the server answered with HTTP %1.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The HTTP tunnel (RTMPT) failed: no reply within %1 s.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The HTTP tunnel (RTMPT) failed: the reply exceeded %1 MiB.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The HTTP tunnel (RTMPT) failed: the server&apos;s reply could not be read (%1).</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The server could not be reached for %1 minutes,||so the broadcast has ended.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>ReconnectCommander</name>
    <message>
        <source>Could not reconnect after %1 retries</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Try to reconnect (%1 of %2) after 10...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Reconnect</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Try to reconnect (%1 of %2) after %3...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Reconnecting (%1 of %2)...</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>SaveRecordingWindow</name>
    <message>
        <source>DELETE RECORDING</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>SAVE RECORDING</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>SAVE YOUR RECORDING</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Name your recording to save:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Delete removes the service&apos;s copy; your own file stays.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Type a name first: the recording is saved under it.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>SettingsCommander</name>
    <message>
        <source>stereo</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>mono</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>No</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Yes</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Auto</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>default</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>DirectX10</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>OpenGl</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Software</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Simple</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Custom</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Choose recording folder</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Open Image</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>No Camera</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>SettingsWindow</name>
    <message>
        <source>Source</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Encoder</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Output Resolution</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Output Aspect Ratio</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Target frame rate</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Target bitrate</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Keyframe intervals</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Deinterlacing</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>px</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>fps</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>kbps</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Sampling rate</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Channels</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Open Audio Mixer</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Background:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Effect render method</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Switch to Basic scheme</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>px wide</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>hours</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>PREVIEW</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Text color</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Position</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Show</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>HUD Position</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Left and right channel positions</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>default</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Find out more about how to stream in 3D with Zelmora</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Show About window</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>CONFIGURE CHANNEL</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>SAVE</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>CANCEL</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Settings</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cropping</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Inputs...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>COPY SOURCE SIZE</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Save Logs</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Choose Location</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Load</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Remove</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Clear cache</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>A click on it will open the mixer (before broadcasting)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Automatically go live when broadcasting</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Automatically add recordings to on-demand library</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Automatically add recordings to auto-pilot</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Record my live streams</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Show in </source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Remove delay from stream</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Lock Ratio</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Crop source to match</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Auto crop source to match output aspect ratio</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Device rate</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Show Color Correction window</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Adjust recording volume automatically</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Show mouse</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Show preview</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Separate window</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Highlight mouse</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Minimize window when broadcasting</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Don&apos;t show me any more quality suggestions</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Language</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Save video to file</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Only record highest quality</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Start capture 2nd monitor</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Always</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Never</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Ask</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Restart stream every</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Hooked process</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Control game FPS</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Allow interactive chat in DX games</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Enable 3D Live streaming using red/cyan glasses</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>This option converts your video input from side by side 3D to anaglyth 3D (red/cyan glasses)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Allow spiking</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Higher quality but requires more bandwidth</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Use log server</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Use hardware acceleration</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Mute</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Screen Audio</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Auto mix</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Slow mode</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Video source device</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Icon position</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Left and right</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Top and bottom</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Right and left</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Bottom and top</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Loading</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Live</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>On-demand</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Auto-pilot</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Auto-record</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Mobile stream</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Enable anti-lag</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Broadcast Start</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Broadcast Stop</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Zoom in</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Zoom out</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Camera</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>3D mix</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>2D mix</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Capture</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Minimize / HUD</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Green Brackets</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Interactive</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>VIDEO</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>AUDIO</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>DESKTOP</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>GAME</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>HOTKEYS</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>3D LIVE</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>SuggestionWindow</name>
    <message>
        <source>Ok</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Don&apos;t show me any more quality suggestions</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>TranslateConst</name>
    <message>
        <source>Kbps</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Upper left</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Upper right</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Bottom left</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Bottom right</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Middle right</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Middle left</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Middle up</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Middle down</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>None</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Status dependent</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>White</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Red</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Yellow</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Blue</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Green</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Initialize Quality Suggestion</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>It seems that the broadcast is not able to reach||the FPS requested. You might want to reduce your||screen resolution to 1024 x 768.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>It seems that the broadcast is not able to reach||the FPS requested. You might want to lower||the quality in the main Strevix dialog.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>It seems that the camera cannot reach the FPS||requested. You can reduce camera resolution||(Video tab, Settings button), or increase the light</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>It seems that the broadcast is not able to reach||the FPS requested. You might want to lower||the quality in the Broadcast tab.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Quality resolution suggestion</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Initialize Memory Suggestion</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Warning</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Your computer is about to run out of physical||memory and will start to use disk memory,||which might hurt performance.||Please close some programs to resolve this issue</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>UpdateCommander</name>
    <message>
        <source>Initialize Updater</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>UpdateWin</name>
    <message>
        <source>STREVIX UPDATE</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>A new version of Strevix is available!</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Release Notes:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Install Update</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Remind Me Later</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Skip This Version</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>Updater</name>
    <message>
        <source>Downloading update:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Your current version is</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Autoupdate Error</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Error writing to file: </source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Network error. </source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>File is not corrected. </source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Update failed to start.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Update failed.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Error update!</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Autoupdate</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>A new version of Strevix is available, but updates cannot be verified on this installation (no update certificate is installed), so none is offered. Please install the new version yourself.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>LoginCommander</name>
    <message>
        <source>No keyring here: the password is not kept</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>No default keyring: the password is not kept</source>
        <translation type="unfinished"></translation>
    </message>
</context>
</TS>
