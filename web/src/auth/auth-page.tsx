// The sign-in page: Google through the system browser, and the hosted sign-in
// form for e-mail and password (sign-in, sign-up, reset mail).
import { useState } from "react";
import { useTranslation } from "react-i18next";
import type { TFunction } from "i18next";
import { Auth } from "@supabase/auth-ui-react";
import { ThemeSupa } from "@supabase/auth-ui-shared";
import { logDebug } from "@/lib/log";
import { openUrl } from "@/lib/platform/shell";
import { backendClient } from "@/session/backend-client";
import { AUTH_CALLBACK_URL } from "@/session/config";

/** Asks the client for Google's sign-in address (PKCE) and opens it in the system browser. */
export async function openGoogleSignIn(): Promise<void> {
  const { data, error } = await backendClient.auth.signInWithOAuth({
    provider: "google",
    options: {
      redirectTo: AUTH_CALLBACK_URL,
      skipBrowserRedirect: true,
      queryParams: { prompt: "consent" },
    },
  });
  if (error) throw error;
  if (!data?.url) throw new Error("No auth URL returned");
  await openUrl(data.url);
}

function GoogleIcon() {
  return (
    <svg className="google-icon" viewBox="0 0 48 48" width="18" height="18" aria-hidden="true">
      <path
        fill="#EA4335"
        d="M24 9.5c3.54 0 6.71 1.22 9.21 3.6l6.85-6.85C35.9 2.38 30.47 0 24 0 14.62 0 6.51 5.38 2.56 13.22l7.98 6.19C12.43 13.72 17.74 9.5 24 9.5z"
      />
      <path
        fill="#4285F4"
        d="M46.98 24.55c0-1.57-.15-3.09-.38-4.55H24v9.02h12.94c-.58 2.96-2.26 5.48-4.78 7.18l7.73 6c4.51-4.18 7.09-10.36 7.09-17.65z"
      />
      <path
        fill="#FBBC05"
        d="M10.53 28.59c-.48-1.45-.76-2.99-.76-4.59s.27-3.14.76-4.59l-7.98-6.19C.92 16.46 0 20.12 0 24c0 3.88.92 7.54 2.56 10.78l7.97-6.19z"
      />
      <path
        fill="#34A853"
        d="M24 48c6.48 0 11.93-2.13 15.89-5.81l-7.73-6c-2.15 1.45-4.92 2.3-8.16 2.3-6.26 0-11.57-4.22-13.47-9.91l-7.98 6.19C6.51 42.62 14.62 48 24 48z"
      />
    </svg>
  );
}

function formTexts(t: TFunction) {
  const view = (name: string, keys: string[]) =>
    Object.fromEntries(keys.map((k) => [k, t(`pages.auth_page.${name}.${k}`)]));
  return {
    sign_in: view("sign_in", [
      "email_label",
      "email_input_placeholder",
      "password_label",
      "password_input_placeholder",
      "button_label",
      "loading_button_label",
      "link_text",
    ]),
    sign_up: view("sign_up", [
      "email_label",
      "email_input_placeholder",
      "password_label",
      "password_input_placeholder",
      "button_label",
      "link_text",
    ]),
    forgotten_password: view("forgotten_password", [
      "email_label",
      "email_input_placeholder",
      "button_label",
      "link_text",
    ]),
  };
}

/**
 * The form's own theme with its greys and greens darkened to where its texts read well on white (4.5:1 and
 * more): its white button label, labels, links, placeholders and messages.
 */
const FORM_COLOURS = {
  brand: "#15803d",
  brandAccent: "#166534",
  brandButtonText: "white",
  defaultButtonText: "#404040",
  inputLabelText: "#525252",
  inputPlaceholder: "#737373",
  inputBorder: "#a3a3a3",
  inputBorderHover: "#525252",
  inputBorderFocus: "#525252",
  anchorTextColor: "#525252",
  anchorTextHoverColor: "#171717",
  messageText: "#166534",
  messageTextDanger: "#b91c1c",
};

export interface AuthPageViewProps {
  t: TFunction;
  failure: string;
  onGoogleLogin: () => void;
}

export function AuthPageView({ t, failure, onGoogleLogin }: AuthPageViewProps) {
  return (
    <div className="flex flex-col items-center justify-center h-full">
      <div className="max-w-md w-full">
        <div className="google-button-container">
          <button type="button" className="google-button" onClick={onGoogleLogin}>
            <GoogleIcon />
            Sign in with Google
          </button>
        </div>
        {failure && <p className="auth-error">{failure}</p>}
        <Auth
          supabaseClient={backendClient}
          appearance={{ theme: ThemeSupa, variables: { default: { colors: FORM_COLOURS } } }}
          theme="default"
          providers={[]}
          redirectTo={AUTH_CALLBACK_URL}
          localization={{ variables: formTexts(t) }}
        />
      </div>
    </div>
  );
}

export function AuthPage() {
  const { t } = useTranslation();
  const [failure, setFailure] = useState("");
  void logDebug(`[AuthPage] window.location.origin ${window.location.origin}`);
  const handleGoogleLogin = async () => {
    console.log("[AuthPage] handleGoogleLogin");
    try {
      await openGoogleSignIn();
    } catch (error) {
      console.error(error);
      setFailure("Failed to login with Google.");
    }
  };
  return <AuthPageView t={t} failure={failure} onGoogleLogin={() => void handleGoogleLogin()} />;
}
