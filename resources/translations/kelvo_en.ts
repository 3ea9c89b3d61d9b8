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
</context>
</TS>
