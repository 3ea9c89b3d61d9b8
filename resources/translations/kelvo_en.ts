<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en">
<context>
    <name></name>
    <message id="alertspresenter_error_title">
        <source>Error</source>
        <translation>Error</translation>
    </message>
    <message id="alertspresenter_close_btn_title">
        <source>Close</source>
        <translation>Close</translation>
    </message>
    <message id="screenshot_size_regular">
        <source>Regular</source>
        <translation>Regular</translation>
    </message>
    <message id="screenshot_size_large">
        <source>Large</source>
        <translation>Large</translation>
    </message>
    <message id="video_quality_low">
        <source>Low</source>
        <translation>Low</translation>
    </message>
    <message id="video_quality_medium">
        <source>Medium</source>
        <translation>Medium</translation>
    </message>
    <message id="video_quality_high">
        <source>High</source>
        <translation>High</translation>
    </message>
    <message id="title_screenshot">
        <source>Screenshot</source>
        <translation>Screenshot</translation>
    </message>
    <message id="title_screencast">
        <source>Screencast</source>
        <translation>Screencast</translation>
    </message>
    <message id="title_gif">
        <source>GIF</source>
        <translation>GIF</translation>
    </message>
    <message id="title_item">
        <source>File</source>
        <translation>File</translation>
    </message>
    <!-- Selection tool: the program's own overlay and window picker. -->
    <message id="selectiontool_pointer_busy">
        <source>Another program is using the pointer or the keyboard. Close its menu or selection and try again.</source>
        <translation>Another program is using the pointer or the keyboard. Close its menu or selection and try again.</translation>
    </message>
    <message id="selectiontool_already_running">
        <source>A selection is already running.</source>
        <translation>A selection is already running.</translation>
    </message>
</context>
</TS>
