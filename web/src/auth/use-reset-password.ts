import { useState, type FormEvent } from "react";
import { i18n } from "@/i18n";
import { backendClient } from "@/session/backend-client";

export interface ResetPasswordState {
  password: string;
  setPassword: (value: string) => void;
  loading: boolean;
  message: string | null;
  error: string | null;
  handleSubmit: (event: FormEvent) => Promise<void>;
}

/** Sets a new password for the signed-in account. Texts are translated when set. */
export function useResetPassword(): ResetPasswordState {
  const [password, setPassword] = useState("");
  const [loading, setLoading] = useState(false);
  const [message, setMessage] = useState<string | null>(null);
  const [error, setError] = useState<string | null>(null);

  const handleSubmit = async (event: FormEvent) => {
    event.preventDefault();
    setLoading(true);
    setMessage(null);
    setError(null);
    try {
      const { error: refused } = await backendClient.auth.updateUser({ password });
      if (refused) {
        console.error(refused);
        setError(i18n.t("pages.reset_password_page.error_message"));
      } else {
        setMessage(i18n.t("pages.reset_password_page.success_message"));
      }
    } catch (e) {
      const text = e instanceof Error ? e.message : "";
      setError(text || "An unexpected error occurred.");
    } finally {
      setLoading(false);
    }
  };

  return { password, setPassword, loading, message, error, handleSubmit };
}
